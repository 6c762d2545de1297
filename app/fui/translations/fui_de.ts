<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name></name>
    <message id="fui_title_hdr">
        <source>HDR</source>
        <translation>HDR</translation>
    </message>
    <message id="fui_title_lut">
        <source>Looks</source>
        <translation>Looks</translation>
    </message>
    <message id="fui_title_fx">
        <source>Effects</source>
        <translation>Effekte</translation>
    </message>
    <message id="fui_title_adj">
        <source>Adjust</source>
        <translation>Anpassen</translation>
    </message>
    <message id="fui_title_usm">
        <source>Sharpen</source>
        <translation>Schärfen</translation>
    </message>
    <message id="fui_title_vig">
        <source>Vignette</source>
        <translation>Vignette</translation>
    </message>
    <message id="fui_title_crop">
        <source>Crop</source>
        <translation>Zuschneiden</translation>
    </message>
    <message id="fui_title_bal">
        <source>Balance</source>
        <translation>Farbbalance</translation>
    </message>
    <message id="fui_title_frot">
        <source>Straighten</source>
        <translation>Begradigen</translation>
    </message>
    <message id="fui_title_flip">
        <source>Flip</source>
        <translation>Spiegeln</translation>
    </message>
    <message id="fui_title_qrot">
        <source>Rotate</source>
        <translation>Drehen</translation>
    </message>
    <message id="fui_tip_tool">
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message id="fui_title_hdr_mac">
        <source>Tone</source>
        <translation>Ton</translation>
    </message>
    <message id="fui_title_hdr_mic">
        <source>Detail</source>
        <translation>Details</translation>
    </message>
    <message id="fui_title_hdr_top">
        <source>Highlights</source>
        <translation>Lichter</translation>
    </message>
    <message id="fui_title_adj_con">
        <source>Contrast</source>
        <translation>Kontrast</translation>
    </message>
    <message id="fui_title_adj_sat">
        <source>Saturation</source>
        <translation>Sättigung</translation>
    </message>
    <message id="fui_title_adj_bri">
        <source>Brightness</source>
        <translation>Helligkeit</translation>
    </message>
    <message id="fui_title_adj_expo">
        <source>Exposure</source>
        <translation>Belichtung</translation>
    </message>
    <message id="fui_title_adj_temp">
        <source>Warmth</source>
        <translation>Wärme</translation>
    </message>
    <message id="fui_title_bal_r">
        <source>Red</source>
        <translation>Rot</translation>
    </message>
    <message id="fui_title_bal_g">
        <source>Green</source>
        <translation>Grün</translation>
    </message>
    <message id="fui_title_bal_b">
        <source>Blue</source>
        <translation>Blau</translation>
    </message>
    <message id="fui_title_crop_free">
        <source>Free</source>
        <translation>Frei</translation>
    </message>
    <message id="fui_title_crop_orig">
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message id="fui_title_crop_1_1">
        <source>1:1</source>
        <translation>1:1</translation>
    </message>
    <message id="fui_title_crop_3_4">
        <source>3:4</source>
        <translation>3:4</translation>
    </message>
    <message id="fui_title_crop_4_3">
        <source>4:3</source>
        <translation>4:3</translation>
    </message>
    <message id="fui_title_crop_2_3">
        <source>2:3</source>
        <translation>2:3</translation>
    </message>
    <message id="fui_title_crop_3_2">
        <source>3:2</source>
        <translation>3:2</translation>
    </message>
    <message id="fui_title_crop_9_16">
        <source>9:16</source>
        <translation>9:16</translation>
    </message>
    <message id="fui_title_crop_16_9">
        <source>16:9</source>
        <translation>16:9</translation>
    </message>
    <message id="fui_title_crop_4_5">
        <source>4:5</source>
        <translation>4:5</translation>
    </message>
    <message id="fui_title_crop_5_4">
        <source>5:4</source>
        <translation>5:4</translation>
    </message>
    <message id="fui_title_flip_orig">
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message id="fui_title_flip_hor">
        <source>Horizontal</source>
        <translation>Horizontal</translation>
    </message>
    <message id="fui_title_flip_ver">
        <source>Vertical</source>
        <translation>Vertikal</translation>
    </message>
    <message id="fui_title_qrot_orig">
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message id="fui_title_qrot_270">
        <source>90° left</source>
        <translation>90° links</translation>
    </message>
    <message id="fui_title_qrot_90">
        <source>90° right</source>
        <translation>90° rechts</translation>
    </message>
    <message id="fui_title_qrot_180">
        <source>180°</source>
        <translation>180°</translation>
    </message>
    <message id="fui_title_fisheye_val">
        <source>Strength</source>
        <translation>Stärke</translation>
    </message>
    <message id="fui_title_fisheye_zoom">
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message id="fui_title_fisheye_pan">
        <source>Pan</source>
        <translation>Verschieben</translation>
    </message>
    <message id="fui_ok">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="fui_cancel">
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message id="fui_tools">
        <source>Tools</source>
        <translation>Werkzeuge</translation>
    </message>
</context>
</TS>
