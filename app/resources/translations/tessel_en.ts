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
    <message id="msg_undo">
        <source>Nothing to undo.</source>
        <translation>Nothing to undo.</translation>
    </message>
    <message id="msg_quit">
        <source>Leave without saving your edits?</source>
        <translation>Leave without saving your edits?</translation>
    </message>
    <message id="msg_err_file_save">
        <source>The photo could not be saved.</source>
        <translation>The photo could not be saved.</translation>
    </message>
    <message id="a11y_editor">
        <source>Editor</source>
        <translation>Editor</translation>
    </message>
    <message id="a11y_photo">
        <source>Photo</source>
        <translation>Photo</translation>
    </message>
    <message id="tip_photo">
        <source>Hold Space or Backslash to see the unedited photo; + and - zoom, 0 fits, 1 shows 100 %</source>
        <translation>Hold Space or Backslash to see the unedited photo; + and - zoom, 0 fits, 1 shows 100 %</translation>
    </message>
    <message id="a11y_edit_back">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="a11y_edit_split">
        <source>Split</source>
        <translation>Split</translation>
    </message>
    <message id="a11y_edit_undo">
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message id="a11y_history">
        <source>History</source>
        <translation>History</translation>
    </message>
    <message id="a11y_history_hint">
        <source>Its context menu (right click or Ctrl+H) lists every step; Ctrl+Shift+Z or Ctrl+Y redoes</source>
        <translation>Its context menu (right click or Ctrl+H) lists every step; Ctrl+Shift+Z or Ctrl+Y redoes</translation>
    </message>
    <message id="history_original">
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message id="a11y_edit_save">
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message id="tip_edit_back">
        <source>Back (Escape)</source>
        <translation>Back (Escape)</translation>
    </message>
    <message id="tip_edit_split">
        <source>Compare before and after (S)</source>
        <translation>Compare before and after (S)</translation>
    </message>
    <message id="tip_edit_undo">
        <source>Undo (Ctrl+Z)</source>
        <translation>Undo (Ctrl+Z)</translation>
    </message>
    <message id="tip_edit_save">
        <source>Save (Ctrl+S); Ctrl+E exports the recipe; F11 full screen</source>
        <translation>Save (Ctrl+S); Ctrl+E exports the recipe; F11 full screen</translation>
    </message>
    <message id="a11y_split_on">
        <source>Comparison shown</source>
        <translation>Comparison shown</translation>
    </message>
    <message id="a11y_split_off">
        <source>No comparison</source>
        <translation>No comparison</translation>
    </message>
    <message id="a11y_crop">
        <source>Crop area</source>
        <translation>Crop area</translation>
    </message>
    <message id="a11y_crop_top_left">
        <source>Top left corner</source>
        <translation>Top left corner</translation>
    </message>
    <message id="a11y_crop_top_right">
        <source>Top right corner</source>
        <translation>Top right corner</translation>
    </message>
    <message id="a11y_crop_bottom_right">
        <source>Bottom right corner</source>
        <translation>Bottom right corner</translation>
    </message>
    <message id="a11y_crop_bottom_left">
        <source>Bottom left corner</source>
        <translation>Bottom left corner</translation>
    </message>
    <message id="a11y_crop_top">
        <source>Top edge</source>
        <translation>Top edge</translation>
    </message>
    <message id="a11y_crop_right">
        <source>Right edge</source>
        <translation>Right edge</translation>
    </message>
    <message id="a11y_crop_bottom">
        <source>Bottom edge</source>
        <translation>Bottom edge</translation>
    </message>
    <message id="a11y_crop_left">
        <source>Left edge</source>
        <translation>Left edge</translation>
    </message>
    <message id="a11y_crop_inside">
        <source>Whole area, arrows move it</source>
        <translation>Whole area, arrows move it</translation>
    </message>
    <message id="a11y_crop_handle_size">
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message id="crop_output_size">
        <source>%1 × %2</source>
        <translation>%1 × %2</translation>
    </message>
    <message id="export_recipe_title">
        <source>Export the edit as a recipe</source>
        <translation>Export the edit as a recipe</translation>
    </message>
    <message id="export_recipe_filter">
        <source>Recipes (*.json)</source>
        <translation>Recipes (*.json)</translation>
    </message>
    <message id="msg_err_recipe_export">
        <source>The recipe could not be written.</source>
        <translation>The recipe could not be written.</translation>
    </message>
    <message id="msg_err_share_open">
        <source>No application is set up to open this photo.</source>
        <translation>No application is set up to open this photo.</translation>
    </message>
    <message id="msg_err_share_show">
        <source>No file manager is available to show this photo.</source>
        <translation>No file manager is available to show this photo.</translation>
    </message>
    <message id="msg_restore">
        <source>Tessel closed unexpectedly while this photo was being edited. Restore the edit?</source>
        <translation>Tessel closed unexpectedly while this photo was being edited. Restore the edit?</translation>
    </message>
    <message id="msg_save_check">
        <source>The photo was saved, but not everything could be kept:</source>
        <translation>The photo was saved, but not everything could be kept:</translation>
    </message>
    <message id="a11y_export_recipe">
        <source>Export the recipe</source>
        <translation>Export the recipe</translation>
    </message>
    <message id="tip_export_recipe">
        <source>Export the edit as a recipe for tessel apply (Ctrl+E)</source>
        <translation>Export the edit as a recipe for tessel apply (Ctrl+E)</translation>
    </message>
    <message id="msg_continue_editing">
        <source>Tessel saved this photo. Continue editing it from the original?</source>
        <translation>Tessel saved this photo. Continue editing it from the original?</translation>
    </message>
    <message id="viewer_photo">
        <source>Photo</source>
        <translation>Photo</translation>
    </message>
    <message id="viewer_before">
        <source>Before</source>
        <translation>Before</translation>
    </message>
    <message id="viewer_after">
        <source>After</source>
        <translation>After</translation>
    </message>
    <message id="viewer_zoom_percent">
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message id="viewer_zoom_description">
        <source>Zoom %1 %</source>
        <translation>Zoom %1 %</translation>
    </message>
    <message id="viewer_loading">
        <source>Loading %1...</source>
        <translation>Loading %1...</translation>
    </message>
    <message id="viewer_no_renderer">
        <source>No OpenGL renderer could be made</source>
        <translation>No OpenGL renderer could be made</translation>
    </message>
    <message id="viewer_cannot_open">
        <source>Cannot open the photo %1</source>
        <translation>Cannot open the photo %1</translation>
    </message>
    <message id="saved_show_folder">
        <source>Show in Folder</source>
        <translation>Show in Folder</translation>
    </message>
    <message id="saved_location">
        <source>%1 in %2</source>
        <translation>%1 in %2</translation>
    </message>
    <message id="grid_edited_copy">
        <source>Edited copy</source>
        <translation>Edited copy</translation>
    </message>
    <message id="grid_larger">
        <source>Larger Thumbnails</source>
        <translation>Larger Thumbnails</translation>
    </message>
    <message id="grid_smaller">
        <source>Smaller Thumbnails</source>
        <translation>Smaller Thumbnails</translation>
    </message>
    <message id="grid_show_names">
        <source>Show File Names</source>
        <translation>Show File Names</translation>
    </message>
</context>
</TS>
