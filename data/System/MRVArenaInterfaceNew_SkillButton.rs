// One skill button of the battle HUD's skill bar, loaded once per button:
// the button (6000), the skill's picture over it (6001) and the action-point
// cost in its corner (6002). The picture is drawn as its window's standard
// background, clear until the HUD gives it the skill's icon; it and the cost
// let the mouse through to the button. The HUD gives the button and the
// picture the id 7000 + the button's number and moves all three into the bar.

window { class "button"; sid "ID_SB_BUTTON"; id 6000; pos 0, 0, 60, 60; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; noparent; makewindow; }
window { class "zpwndstd"; sid "ID_SB_PICTURE"; id 6001; pos 0, 0, 60, 60; backcolor 0x00000000; noforeground; noparent; makewindow; }
window { class "text"; sid "ID_SB_COST"; id 6002; pos 38, 40, 20, 18; nostdbackground; noforeground; calign; vercenter; font_color 0xFFFFE080; noparent; makewindow; }
