<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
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
        <translation>Alle Fotos</translation>
    </message>
    <message id="msg_err_photos_perm">
        <source>Tessel cannot read your photo folder. Choose another folder in the settings.</source>
        <translation>Tessel kann Ihren Fotoordner nicht lesen. Wählen Sie in den Einstellungen einen anderen Ordner.</translation>
    </message>
    <message id="msg_err_no_photos">
        <source>There are no photos to show. Choose a photo folder in the settings.</source>
        <translation>Es gibt keine Fotos zum Anzeigen. Wählen Sie in den Einstellungen einen Fotoordner.</translation>
    </message>
    <message id="msg_err_file_open">
        <source>This photo cannot be opened.</source>
        <translation>Dieses Foto kann nicht geöffnet werden.</translation>
    </message>
    <message id="msg_err_delete">
        <source>The photo could not be moved to the trash.</source>
        <translation>Das Foto konnte nicht in den Papierkorb verschoben werden.</translation>
    </message>
    <message id="msg_delete_photo">
        <source>Move this photo to the trash?</source>
        <translation>Dieses Foto in den Papierkorb verschieben?</translation>
    </message>
    <message id="dismiss">
        <source>Dismiss</source>
        <translation>Schließen</translation>
    </message>
    <message id="settings">
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message id="yes">
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message id="no">
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message id="ok">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message id="saving">
        <source>Saving…</source>
        <translation>Speichern…</translation>
    </message>
    <message id="saved">
        <source>Saved</source>
        <translation>Gespeichert</translation>
    </message>
    <message id="share_copy">
        <source>Copy Image</source>
        <translation>Bild kopieren</translation>
    </message>
    <message id="share_open">
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message id="share_show">
        <source>Show in File Manager</source>
        <translation>Im Dateimanager zeigen</translation>
    </message>
    <message id="settings_title">
        <source>Photo Folder</source>
        <translation>Fotoordner</translation>
    </message>
    <message id="settings_choose">
        <source>Choose…</source>
        <translation>Auswählen…</translation>
    </message>
    <message id="a11y_albums">
        <source>Albums</source>
        <translation>Alben</translation>
    </message>
    <message id="a11y_album_list">
        <source>Album list</source>
        <translation>Albenliste</translation>
    </message>
    <message id="a11y_back">
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message id="a11y_share">
        <source>Share</source>
        <translation>Teilen</translation>
    </message>
    <message id="a11y_delete">
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message id="a11y_done">
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message id="a11y_busy">
        <source>Busy</source>
        <translation>Beschäftigt</translation>
    </message>
    <message id="a11y_grid">
        <source>Photos</source>
        <translation>Fotos</translation>
    </message>
    <message id="a11y_saved_photo">
        <source>Saved photo</source>
        <translation>Gespeichertes Foto</translation>
    </message>
</context>
</TS>
