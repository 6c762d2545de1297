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
    <message id="library_scan_progress">
        <source>Reading %1 of %2 photos</source>
        <translation>%1 von %2 Fotos eingelesen</translation>
    </message>
    <message id="a11y_library_scan">
        <source>Library scan</source>
        <translation>Bibliothek wird eingelesen</translation>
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
    <message id="msg_undo">
        <source>Nothing to undo.</source>
        <translation>Nichts rückgängig zu machen.</translation>
    </message>
    <message id="msg_quit">
        <source>Leave without saving your edits?</source>
        <translation>Ohne Speichern der Bearbeitung verlassen?</translation>
    </message>
    <message id="msg_err_file_save">
        <source>The photo could not be saved.</source>
        <translation>Das Foto konnte nicht gespeichert werden.</translation>
    </message>
    <message id="a11y_editor">
        <source>Editor</source>
        <translation>Bearbeitung</translation>
    </message>
    <message id="a11y_photo">
        <source>Photo</source>
        <translation>Foto</translation>
    </message>
    <message id="tip_photo">
        <source>Hold Space or Backslash to see the unedited photo; + and - zoom, 0 fits, 1 shows 100 %</source>
        <translation>Leertaste oder Backslash halten zeigt das unbearbeitete Foto; + und - zoomen, 0 passt ein, 1 zeigt 100 %</translation>
    </message>
    <message id="a11y_edit_back">
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message id="a11y_edit_split">
        <source>Split</source>
        <translation>Teilen</translation>
    </message>
    <message id="a11y_edit_undo">
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message id="a11y_history">
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message id="a11y_history_hint">
        <source>Its context menu (right click or Ctrl+H) lists every step; Ctrl+Shift+Z or Ctrl+Y redoes</source>
        <translation>Sein Kontextmenü (Rechtsklick oder Strg+H) zeigt jeden Schritt; Strg+Umschalt+Z oder Strg+Y stellt wieder her</translation>
    </message>
    <message id="history_original">
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message id="a11y_edit_save">
        <source>Save</source>
        <translation>Sichern</translation>
    </message>
    <message id="tip_edit_back">
        <source>Back (Escape)</source>
        <translation>Zurück (Escape)</translation>
    </message>
    <message id="tip_edit_split">
        <source>Compare before and after (S)</source>
        <translation>Vorher und nachher vergleichen (S)</translation>
    </message>
    <message id="tip_edit_undo">
        <source>Undo (Ctrl+Z)</source>
        <translation>Rückgängig (Strg+Z)</translation>
    </message>
    <message id="tip_edit_save">
        <source>Save (Ctrl+S); F11 full screen</source>
        <translation>Sichern (Strg+S); Strg+E exportiert das Rezept; F11 Vollbild</translation>
    </message>
    <message id="a11y_split_on">
        <source>Comparison shown</source>
        <translation>Vergleich gezeigt</translation>
    </message>
    <message id="a11y_split_off">
        <source>No comparison</source>
        <translation>Kein Vergleich</translation>
    </message>
    <message id="a11y_crop">
        <source>Crop area</source>
        <translation>Zuschnitt</translation>
    </message>
    <message id="a11y_crop_top_left">
        <source>Top left corner</source>
        <translation>Ecke oben links</translation>
    </message>
    <message id="a11y_crop_top_right">
        <source>Top right corner</source>
        <translation>Ecke oben rechts</translation>
    </message>
    <message id="a11y_crop_bottom_right">
        <source>Bottom right corner</source>
        <translation>Ecke unten rechts</translation>
    </message>
    <message id="a11y_crop_bottom_left">
        <source>Bottom left corner</source>
        <translation>Ecke unten links</translation>
    </message>
    <message id="a11y_crop_top">
        <source>Top edge</source>
        <translation>Oberer Rand</translation>
    </message>
    <message id="a11y_crop_right">
        <source>Right edge</source>
        <translation>Rechter Rand</translation>
    </message>
    <message id="a11y_crop_bottom">
        <source>Bottom edge</source>
        <translation>Unterer Rand</translation>
    </message>
    <message id="a11y_crop_left">
        <source>Left edge</source>
        <translation>Linker Rand</translation>
    </message>
    <message id="a11y_crop_inside">
        <source>Whole area, arrows move it</source>
        <translation>Ganzer Bereich, Pfeile verschieben ihn</translation>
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
        <translation>Bearbeitung als Rezept exportieren</translation>
    </message>
    <message id="export_recipe_filter">
        <source>Recipes (*.json)</source>
        <translation>Rezepte (*.json)</translation>
    </message>
    <message id="msg_err_recipe_export">
        <source>The recipe could not be written.</source>
        <translation>Das Rezept konnte nicht geschrieben werden.</translation>
    </message>
    <message id="msg_err_share_open">
        <source>No application is set up to open this photo.</source>
        <translation>Kein Programm ist zum Öffnen dieses Fotos eingerichtet.</translation>
    </message>
    <message id="msg_err_share_show">
        <source>No file manager is available to show this photo.</source>
        <translation>Kein Dateimanager ist verfügbar, um dieses Foto zu zeigen.</translation>
    </message>
    <message id="msg_restore">
        <source>Tessel closed unexpectedly while this photo was being edited. Restore the edit?</source>
        <translation>Tessel wurde beim Bearbeiten dieses Fotos unerwartet beendet. Bearbeitung wiederherstellen?</translation>
    </message>
    <message id="msg_save_check">
        <source>The photo was saved, but not everything could be kept:</source>
        <translation>Das Foto wurde gesichert, aber nicht alles blieb erhalten:</translation>
    </message>
    <message id="a11y_export_recipe">
        <source>Export the recipe</source>
        <translation>Rezept exportieren</translation>
    </message>
    <message id="tip_export_recipe">
        <source>Export the edit as a recipe for tessel apply (Ctrl+E)</source>
        <translation>Bearbeitung als Rezept für tessel apply exportieren (Strg+E)</translation>
    </message>
    <message id="msg_continue_editing">
        <source>Tessel saved this photo. Continue editing it from the original?</source>
        <translation>Tessel hat dieses Foto gespeichert. Vom Original aus weiter bearbeiten?</translation>
    </message>
    <message id="viewer_photo">
        <source>Photo</source>
        <translation>Foto</translation>
    </message>
    <message id="viewer_before">
        <source>Before</source>
        <translation>Vorher</translation>
    </message>
    <message id="viewer_after">
        <source>After</source>
        <translation>Nachher</translation>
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
        <translation>%1 wird geladen …</translation>
    </message>
    <message id="viewer_no_renderer">
        <source>No OpenGL renderer could be made</source>
        <translation>Es konnte kein OpenGL-Renderer erstellt werden</translation>
    </message>
    <message id="viewer_cannot_open">
        <source>Cannot open the photo %1</source>
        <translation>Das Foto %1 kann nicht geöffnet werden</translation>
    </message>
    <message id="saved_show_folder">
        <source>Show in Folder</source>
        <translation>Im Ordner zeigen</translation>
    </message>
    <message id="saved_location">
        <source>%1 in %2</source>
        <translation>%1 in %2</translation>
    </message>
    <message id="grid_edited_copy">
        <source>Edited copy</source>
        <translation>Bearbeitete Kopie</translation>
    </message>
    <message id="grid_larger">
        <source>Larger Thumbnails</source>
        <translation>Größere Vorschaubilder</translation>
    </message>
    <message id="grid_smaller">
        <source>Smaller Thumbnails</source>
        <translation>Kleinere Vorschaubilder</translation>
    </message>
    <message id="grid_show_names">
        <source>Show File Names</source>
        <translation>Dateinamen zeigen</translation>
    </message>
    <message id="grid_select_all">
        <source>Select All</source>
        <translation>Alles auswählen</translation>
    </message>
    <message id="grid_select_none">
        <source>Select None</source>
        <translation>Auswahl aufheben</translation>
    </message>
    <message id="grid_selected_count" numerus="yes">
        <source>%n photo(s) selected</source>
        <translation>
            <numerusform>%n Foto ausgewählt</numerusform>
            <numerusform>%n Fotos ausgewählt</numerusform>
        </translation>
    </message>
    <message id="grid_rating_stars" numerus="yes">
        <source>%n star(s)</source>
        <translation>
            <numerusform>%n Stern</numerusform>
            <numerusform>%n Sterne</numerusform>
        </translation>
    </message>
    <message id="grid_no_rating">
        <source>No Rating</source>
        <translation>Keine Bewertung</translation>
    </message>
    <message id="grid_raw_jpeg">
        <source>RAW+JPEG</source>
        <translation>RAW+JPEG</translation>
    </message>
    <message id="grid_rejected">
        <source>Rejected</source>
        <translation>Abgelehnt</translation>
    </message>
    <message id="grid_reject">
        <source>Reject</source>
        <translation>Ablehnen</translation>
    </message>
    <message id="grid_rating_failed">
        <source>The rating of %1 could not be saved.</source>
        <translation>Die Bewertung von %1 konnte nicht gespeichert werden.</translation>
    </message>
    <message id="grid_sort_date">
        <source>Sort by Date</source>
        <translation>Nach Datum sortieren</translation>
    </message>
    <message id="grid_sort_name">
        <source>Sort by Name</source>
        <translation>Nach Name sortieren</translation>
    </message>
    <message id="grid_group_day">
        <source>Group by Day</source>
        <translation>Nach Tag gruppieren</translation>
    </message>
    <message id="grid_find">
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message id="grid_search">
        <source>Search file names</source>
        <translation>Dateinamen durchsuchen</translation>
    </message>
    <message id="grid_copy_edit">
        <source>Copy Edit</source>
        <translation>Bearbeitung kopieren</translation>
    </message>
    <message id="grid_paste_edit">
        <source>Paste Edit…</source>
        <translation>Bearbeitung einfügen…</translation>
    </message>
    <message id="grid_undo_paste">
        <source>Undo Paste</source>
        <translation>Einfügen rückgängig machen</translation>
    </message>
    <message id="grid_export">
        <source>Export…</source>
        <translation>Exportieren…</translation>
    </message>
    <message id="msg_copy_no_edit">
        <source>%1 is not a Tessel edit: it records no edit to copy.</source>
        <translation>%1 ist keine Tessel-Bearbeitung: Das Foto enthält keine Bearbeitung zum Kopieren.</translation>
    </message>
    <message id="paste_title">
        <source>Paste Edit</source>
        <translation>Bearbeitung einfügen</translation>
    </message>
    <message id="paste_question">
        <source>Paste the edit of %1 on the selected photos (%2)?</source>
        <translation>Die Bearbeitung von %1 auf die ausgewählten Fotos (%2) anwenden?</translation>
    </message>
    <message id="paste_include_crop">
        <source>Include crop</source>
        <translation>Zuschnitt einbeziehen</translation>
    </message>
    <message id="paste_button">
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message id="batch_cancel">
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message id="msg_paste_nothing">
        <source>Without its crop, the copied edit changes nothing.</source>
        <translation>Ohne ihren Zuschnitt ändert die kopierte Bearbeitung nichts.</translation>
    </message>
    <message id="msg_err_save_folder">
        <source>The library's save folder cannot be created.</source>
        <translation>Der Speicherordner der Bibliothek kann nicht angelegt werden.</translation>
    </message>
    <message id="msg_err_paste_recipe">
        <source>The edit cannot be written for the paste: %1</source>
        <translation>Die Bearbeitung kann für das Einfügen nicht geschrieben werden: %1</translation>
    </message>
    <message id="export_title">
        <source>Export Photos</source>
        <translation>Fotos exportieren</translation>
    </message>
    <message id="export_count">
        <source>Photos to export: %1</source>
        <translation>Zu exportierende Fotos: %1</translation>
    </message>
    <message id="export_format">
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message id="export_side">
        <source>Longest side</source>
        <translation>Längste Seite</translation>
    </message>
    <message id="export_side_original">
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message id="export_side_pixels">
        <source> px</source>
        <translation> px</translation>
    </message>
    <message id="export_to_srgb">
        <source>Convert to sRGB</source>
        <translation>In sRGB umwandeln</translation>
    </message>
    <message id="export_to_srgb_tip">
        <source>For the web and other places that ignore colour profiles: the colours are converted to sRGB and the file says so</source>
        <translation>Für das Web und andere Orte, die Farbprofile nicht beachten: die Farben werden in sRGB umgewandelt, und die Datei sagt es</translation>
    </message>
    <message id="export_quality">
        <source>Quality</source>
        <translation>Qualität</translation>
    </message>
    <message id="export_folder">
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message id="export_browse">
        <source>Choose…</source>
        <translation>Auswählen…</translation>
    </message>
    <message id="export_button">
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message id="msg_err_export_folder">
        <source>The folder %1 cannot be created.</source>
        <translation>Der Ordner %1 kann nicht angelegt werden.</translation>
    </message>
    <message id="paste_running">
        <source>Pasting the edit</source>
        <translation>Bearbeitung wird eingefügt</translation>
    </message>
    <message id="export_running">
        <source>Exporting</source>
        <translation>Export läuft</translation>
    </message>
    <message id="batch_progress">
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message id="batch_done">
        <source>%1 of %2 photos done</source>
        <translation>%1 von %2 Fotos erledigt</translation>
    </message>
    <message id="batch_summary_written">
        <source>Written: %1 of %2 photos.</source>
        <translation>Geschrieben: %1 von %2 Fotos.</translation>
    </message>
    <message id="batch_summary_cancelled">
        <source>Cancelled before they were written: %1.</source>
        <translation>Vor dem Schreiben abgebrochen: %1.</translation>
    </message>
    <message id="batch_summary_failed">
        <source>Failed:</source>
        <translation>Fehlgeschlagen:</translation>
    </message>
    <message id="batch_summary_more">
        <source>… and %1 more, each in the error log</source>
        <translation>… und %1 weitere, jede im Fehlerprotokoll</translation>
    </message>
    <message id="batch_cause_no_program">
        <source>the program %1 cannot be started</source>
        <translation>das Programm %1 kann nicht gestartet werden</translation>
    </message>
    <message id="batch_cause_timeout">
        <source>it took longer than %1 minutes</source>
        <translation>es dauerte länger als %1 Minuten</translation>
    </message>
    <message id="batch_cause_crash">
        <source>its process crashed</source>
        <translation>sein Prozess ist abgestürzt</translation>
    </message>
    <message id="batch_cause_exit">
        <source>its process ended with status %1</source>
        <translation>sein Prozess endete mit Status %1</translation>
    </message>
    <message id="undo_summary">
        <source>Moved to the trash: %1 pasted photos.</source>
        <translation>In den Papierkorb verschoben: %1 eingefügte Fotos.</translation>
    </message>
    <message id="undo_summary_left">
        <source>Left where they are:</source>
        <translation>An ihrem Platz gelassen:</translation>
    </message>
    <message id="undo_cause_gone">
        <source>it is no longer there</source>
        <translation>es ist nicht mehr da</translation>
    </message>
    <message id="undo_cause_changed">
        <source>it has changed since the paste</source>
        <translation>es wurde seit dem Einfügen geändert</translation>
    </message>
</context>
</TS>
