// One spell row of the spell book, copied five times (the book adds 10000 x
// the row number to every id): the clickable frame (100016) with the icon
// (100000), the name (100001), the second line (100002), five price numbers
// (100003, 100004, 100005, 100007, 100006 in the order of use) and their
// resource signs (200003, 200004, 200005, 200007, 200006).

window
{
	class "zpwndstd";
	sid "ID_SCS_FRAME";
	id 100016;
	pos 5, 5, 570, 140;
	backcolor 0xFFF4ECD8;

	window { class "zpwndstd"; sid "ID_SCS_ICON"; id 100000; pos 8, 8, 96, 96; backcolor 0xFF203040; }
	window { class "text"; sid "ID_SCS_NAME"; id 100001; pos 116, 8, 440, 26; nostdbackground; font_color 0xFF432F13; }
	window { class "text"; sid "ID_SCS_TEXT"; id 100002; pos 116, 36, 440, 50; nostdbackground; multiline; font_color 0xFF604020; }
	window { class "zpwndstd"; sid "ID_SCS_SIGN1"; id 200003; pos 116, 100, 28, 28; }
	window { class "text"; sid "ID_SCS_PRICE1"; id 100003; pos 146, 102, 50, 24; nostdbackground; font_color 0xFF432F13; }
	window { class "zpwndstd"; sid "ID_SCS_SIGN2"; id 200004; pos 204, 100, 28, 28; }
	window { class "text"; sid "ID_SCS_PRICE2"; id 100004; pos 234, 102, 50, 24; nostdbackground; font_color 0xFF432F13; }
	window { class "zpwndstd"; sid "ID_SCS_SIGN3"; id 200005; pos 292, 100, 28, 28; }
	window { class "text"; sid "ID_SCS_PRICE3"; id 100005; pos 322, 102, 50, 24; nostdbackground; font_color 0xFF432F13; }
	window { class "zpwndstd"; sid "ID_SCS_SIGN4"; id 200007; pos 380, 100, 28, 28; }
	window { class "text"; sid "ID_SCS_PRICE4"; id 100007; pos 410, 102, 50, 24; nostdbackground; font_color 0xFF432F13; }
	window { class "zpwndstd"; sid "ID_SCS_SIGN5"; id 200006; pos 468, 100, 28, 28; }
	window { class "text"; sid "ID_SCS_PRICE5"; id 100006; pos 498, 102, 50, 24; nostdbackground; font_color 0xFF432F13; }
}
