// The item-received box: the dialog (65445000) with the picture (23424123),
// the title (24434134), six description lines (type 65445011, amount
// 65445012, effect 24424135, duration 65445014, require 65445016, target
// 65435007, each a frame with its text window), the OK button (65445005),
// the close button (65445006) and the close-all button (65445009) with its
// caption (65445010).

window
{
	class "zpwndstd";
	sid "ID_GETITEM";
	id 65445000;
	pos 440, 300, 400, 300;
	backcolor 0xE0182430;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_GETITEM_TITLE"; id 24434134; pos 10, 6, 380, 24; nostdbackground; calign; font_color 0xFFFFE080; }
	window { class "zpwndstd"; sid "ID_GETITEM_PICTURE"; id 23424123; pos 10, 40, 64, 64; }
	window { class "zpwndstd"; sid "ID_GETITEM_TYPE"; id 65445011; pos 84, 40, 306, 20; nostdbackground;
		window { class "text"; sid "ID_GETITEM_TYPE_TEXT"; id 65445008; pos 0, 0, 306, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_GETITEM_AMOUNT"; id 65445012; pos 84, 62, 306, 20; nostdbackground;
		window { class "text"; sid "ID_GETITEM_AMOUNT_TEXT"; id 65445013; pos 0, 0, 306, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_GETITEM_EFFECT"; id 24424135; pos 84, 84, 306, 20; nostdbackground;
		window { class "text"; sid "ID_GETITEM_EFFECT_TEXT"; id 24434135; pos 0, 0, 306, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_GETITEM_DURATION"; id 65445014; pos 84, 106, 306, 20; nostdbackground;
		window { class "text"; sid "ID_GETITEM_DURATION_TEXT"; id 65445015; pos 0, 0, 306, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_GETITEM_REQUIRE"; id 65445016; pos 84, 128, 306, 20; nostdbackground;
		window { class "text"; sid "ID_GETITEM_REQUIRE_TEXT"; id 65445017; pos 0, 0, 306, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_GETITEM_TARGET"; id 65435007; pos 84, 150, 306, 20; nostdbackground;
		window { class "text"; sid "ID_GETITEM_TARGET_TEXT"; id 65445007; pos 0, 0, 306, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "button"; sid "ID_GETITEM_OK"; id 65445005; str_id "MsgBox_Ok"; pos 140, 244, 120, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_GETITEM_CLOSE"; id 65445006; title "X"; pos 364, 6, 28, 28; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_GETITEM_CLOSEALL"; id 65445009; pos 276, 244, 40, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "text"; sid "ID_GETITEM_CLOSEALL_TEXT"; id 65445010; str_id "str_get_item_close_all"; pos 276, 200, 116, 40; nostdbackground; multiline; }
}
