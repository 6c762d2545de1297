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
    <message id="library_scan_progress">
        <source>Reading %1 of %2 photos</source>
        <translation>Reading %1 of %2 photos</translation>
    </message>
    <message id="a11y_library_scan">
        <source>Library scan</source>
        <translation>Library scan</translation>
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
    <message id="grid_select_all">
        <source>Select All</source>
        <translation>Select All</translation>
    </message>
    <message id="grid_select_none">
        <source>Select None</source>
        <translation>Select None</translation>
    </message>
    <message id="grid_selected_count" numerus="yes">
        <source>%n photo(s) selected</source>
        <translation>
            <numerusform>%n photo selected</numerusform>
            <numerusform>%n photos selected</numerusform>
        </translation>
    </message>
    <message id="grid_rating_stars" numerus="yes">
        <source>%n star(s)</source>
        <translation>
            <numerusform>%n star</numerusform>
            <numerusform>%n stars</numerusform>
        </translation>
    </message>
    <message id="grid_no_rating">
        <source>No Rating</source>
        <translation>No Rating</translation>
    </message>
    <message id="grid_raw_jpeg">
        <source>RAW+JPEG</source>
        <translation>RAW+JPEG</translation>
    </message>
    <message id="grid_rejected">
        <source>Rejected</source>
        <translation>Rejected</translation>
    </message>
    <message id="grid_reject">
        <source>Reject</source>
        <translation>Reject</translation>
    </message>
    <message id="grid_rating_failed">
        <source>The rating of %1 could not be saved.</source>
        <translation>The rating of %1 could not be saved.</translation>
    </message>
    <message id="grid_sort_date">
        <source>Sort by Date</source>
        <translation>Sort by Date</translation>
    </message>
    <message id="grid_sort_name">
        <source>Sort by Name</source>
        <translation>Sort by Name</translation>
    </message>
    <message id="grid_group_day">
        <source>Group by Day</source>
        <translation>Group by Day</translation>
    </message>
    <message id="grid_find">
        <source>Find</source>
        <translation>Find</translation>
    </message>
    <message id="grid_search">
        <source>Search file names</source>
        <translation>Search file names</translation>
    </message>
    <message id="grid_copy_edit">
        <source>Copy Edit</source>
        <translation>Copy Edit</translation>
    </message>
    <message id="grid_paste_edit">
        <source>Paste Edit…</source>
        <translation>Paste Edit…</translation>
    </message>
    <message id="grid_undo_paste">
        <source>Undo Paste</source>
        <translation>Undo Paste</translation>
    </message>
    <message id="grid_export">
        <source>Export…</source>
        <translation>Export…</translation>
    </message>
    <message id="msg_copy_no_edit">
        <source>%1 is not a Tessel edit: it records no edit to copy.</source>
        <translation>%1 is not a Tessel edit: it records no edit to copy.</translation>
    </message>
    <message id="paste_title">
        <source>Paste Edit</source>
        <translation>Paste Edit</translation>
    </message>
    <message id="paste_question">
        <source>Paste the edit of %1 on the selected photos (%2)?</source>
        <translation>Paste the edit of %1 on the selected photos (%2)?</translation>
    </message>
    <message id="paste_include_crop">
        <source>Include crop</source>
        <translation>Include crop</translation>
    </message>
    <message id="paste_button">
        <source>Paste</source>
        <translation>Paste</translation>
    </message>
    <message id="batch_cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="msg_paste_nothing">
        <source>Without its crop, the copied edit changes nothing.</source>
        <translation>Without its crop, the copied edit changes nothing.</translation>
    </message>
    <message id="msg_err_save_folder">
        <source>The library's save folder cannot be created.</source>
        <translation>The library's save folder cannot be created.</translation>
    </message>
    <message id="msg_err_paste_recipe">
        <source>The edit cannot be written for the paste: %1</source>
        <translation>The edit cannot be written for the paste: %1</translation>
    </message>
    <message id="export_title">
        <source>Export Photos</source>
        <translation>Export Photos</translation>
    </message>
    <message id="export_count">
        <source>Photos to export: %1</source>
        <translation>Photos to export: %1</translation>
    </message>
    <message id="export_format">
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message id="export_side">
        <source>Longest side</source>
        <translation>Longest side</translation>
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
        <translation>Convert to sRGB</translation>
    </message>
    <message id="export_to_srgb_tip">
        <source>For the web and other places that ignore colour profiles: the colours are converted to sRGB and the file says so</source>
        <translation>For the web and other places that ignore colour profiles: the colours are converted to sRGB and the file says so</translation>
    </message>
    <message id="export_quality">
        <source>Quality</source>
        <translation>Quality</translation>
    </message>
    <message id="export_folder">
        <source>Folder</source>
        <translation>Folder</translation>
    </message>
    <message id="export_browse">
        <source>Choose…</source>
        <translation>Choose…</translation>
    </message>
    <message id="export_button">
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message id="msg_err_export_folder">
        <source>The folder %1 cannot be created.</source>
        <translation>The folder %1 cannot be created.</translation>
    </message>
    <message id="paste_running">
        <source>Pasting the edit</source>
        <translation>Pasting the edit</translation>
    </message>
    <message id="export_running">
        <source>Exporting</source>
        <translation>Exporting</translation>
    </message>
    <message id="batch_progress">
        <source>Progress</source>
        <translation>Progress</translation>
    </message>
    <message id="batch_done">
        <source>%1 of %2 photos done</source>
        <translation>%1 of %2 photos done</translation>
    </message>
    <message id="batch_summary_written">
        <source>Written: %1 of %2 photos.</source>
        <translation>Written: %1 of %2 photos.</translation>
    </message>
    <message id="batch_summary_cancelled">
        <source>Cancelled before they were written: %1.</source>
        <translation>Cancelled before they were written: %1.</translation>
    </message>
    <message id="batch_summary_failed">
        <source>Failed:</source>
        <translation>Failed:</translation>
    </message>
    <message id="batch_summary_more">
        <source>… and %1 more, each in the error log</source>
        <translation>… and %1 more, each in the error log</translation>
    </message>
    <message id="batch_cause_no_program">
        <source>the program %1 cannot be started</source>
        <translation>the program %1 cannot be started</translation>
    </message>
    <message id="batch_cause_timeout">
        <source>it took longer than %1 minutes</source>
        <translation>it took longer than %1 minutes</translation>
    </message>
    <message id="batch_cause_crash">
        <source>its process crashed</source>
        <translation>its process crashed</translation>
    </message>
    <message id="batch_cause_exit">
        <source>its process ended with status %1</source>
        <translation>its process ended with status %1</translation>
    </message>
    <message id="undo_summary">
        <source>Moved to the trash: %1 pasted photos.</source>
        <translation>Moved to the trash: %1 pasted photos.</translation>
    </message>
    <message id="undo_summary_left">
        <source>Left where they are:</source>
        <translation>Left where they are:</translation>
    </message>
    <message id="undo_cause_gone">
        <source>it is no longer there</source>
        <translation>it is no longer there</translation>
    </message>
    <message id="undo_cause_changed">
        <source>it has changed since the paste</source>
        <translation>it has changed since the paste</translation>
    </message>
</context>
</TS>
