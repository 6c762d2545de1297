<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="app_name">
        <source>Tessel</source>
        <translation>Tessel</translation>
    </message>
    <message id="app_name_condensed">
        <source>Tessel</source>
        <translation>Tessel</translation>
    </message>
    <message id="title_all_photos">
        <source>All Photos</source>
        <translation>All Photos</translation>
    </message>
    <message id="msg_err_photos_perm">
        <source>Tessel cannot read your photo folder. Choose another folder in the settings.</source>
        <translation>Tessel cannot read your photo folder. Choose another folder in the settings.</translation>
    </message>
    <message id="msg_err_no_photos">
        <source>There are no photos to show. Choose a photo folder in the settings.</source>
        <translation>There are no photos to show. Choose a photo folder in the settings.</translation>
    </message>
    <message id="msg_err_file_open">
        <source>This photo cannot be opened.</source>
        <translation>This photo cannot be opened.</translation>
    </message>
    <message id="msg_err_delete">
        <source>The photo could not be moved to the trash.</source>
        <translation>The photo could not be moved to the trash.</translation>
    </message>
    <message id="msg_delete_photo">
        <source>Move this photo to the trash?</source>
        <translation>Move this photo to the trash?</translation>
    </message>
    <message id="dismiss">
        <source>Dismiss</source>
        <translation>Dismiss</translation>
    </message>
    <message id="settings">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="yes">
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message id="no">
        <source>No</source>
        <translation>No</translation>
    </message>
    <message id="ok">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="saving">
        <source>Saving…</source>
        <translation>Saving…</translation>
    </message>
    <message id="saved">
        <source>Saved</source>
        <translation>Saved</translation>
    </message>
    <message id="share_copy">
        <source>Copy Image</source>
        <translation>Copy Image</translation>
    </message>
    <message id="share_open">
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message id="share_show">
        <source>Show in File Manager</source>
        <translation>Show in File Manager</translation>
    </message>
    <message id="settings_title">
        <source>Photo Folder</source>
        <translation>Photo Folder</translation>
    </message>
    <message id="settings_choose">
        <source>Choose…</source>
        <translation>Choose…</translation>
    </message>
    <message id="a11y_albums">
        <source>Albums</source>
        <translation>Albums</translation>
    </message>
    <message id="a11y_album_list">
        <source>Album list</source>
        <translation>Album list</translation>
    </message>
    <message id="a11y_back">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="a11y_share">
        <source>Share</source>
        <translation>Share</translation>
    </message>
    <message id="a11y_delete">
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message id="a11y_done">
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message id="a11y_busy">
        <source>Busy</source>
        <translation>Busy</translation>
    </message>
    <message id="a11y_grid">
        <source>Photos</source>
        <translation>Photos</translation>
    </message>
    <message id="a11y_saved_photo">
        <source>Saved photo</source>
        <translation>Saved photo</translation>
    </message>
</context>
</TS>
