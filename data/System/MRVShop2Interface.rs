// The shop: a unit and a merchant trade one item at a time. Root (17000,
// which also receives the answers of the trade boxes): the merchant's icon
// (17013) and title (17014, again in 17002), the close button (17001), the
// four category buttons (17005 equipment, 17006 potions, 17007 runes, 17008
// gems), the side's gold (17010), the buyer's picture (17011) and name
// (17012), the unit's items (grid 17020, scroll bar 17016) and the goods
// (grid 17021, scroll bar 17015).

#define SHOP_BUTTON_BACK "Resources\Interface\Gui\button.t"
#define SHOP_BUTTON_DOWN "Resources\Interface\Gui\button_down.t"

window
{
	class "zpwndstd";
	sid "ID_SHOP";
	id 17000;
	pos 190, 110, 900, 600;
	backcolor 0xE0182430;
	border;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_SHOP_MERCHANT_ICON"; id 17013; pos 470, 10, 64, 64; backcolor 0xFF203040; }
	window { class "text"; sid "ID_SHOP_TITLE"; id 17014; pos 544, 10, 300, 30; nostdbackground; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_SHOP_TITLE2"; id 17002; pos 10, 566, 300, 24; nostdbackground; font_color 0xFFA0A0A0; }
	window { class "button"; sid "ID_SHOP_CLOSE"; id 17001; title "X"; pos 860, 10, 30, 30; tex_background SHOP_BUTTON_BACK; tex_background_active SHOP_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; }
	window { class "zpwndstd"; sid "ID_SHOP_BUYER_PICTURE"; id 17011; pos 10, 10, 64, 64; backcolor 0xFF203040; }
	window { class "text"; sid "ID_SHOP_BUYER_NAME"; id 17012; pos 84, 10, 300, 24; nostdbackground; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_SHOP_GOLD_LABEL"; id 17003; pos 84, 44, 60, 24; nostdbackground; font_color 0xFFE0E0E0; text "Gold"; }
	window { class "text"; sid "ID_SHOP_GOLD"; id 17010; pos 150, 44, 120, 24; nostdbackground; font_color 0xFFFFD040; }
	window { class "button"; sid "ID_SHOP_FILTER_EQUIPMENT"; id 17005; pos 260, 84, 90, 30; flip; tex_background SHOP_BUTTON_BACK; tex_background_active SHOP_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Equip"; }
	window { class "button"; sid "ID_SHOP_FILTER_POTIONS"; id 17006; pos 355, 84, 90, 30; flip; tex_background SHOP_BUTTON_BACK; tex_background_active SHOP_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Potions"; }
	window { class "button"; sid "ID_SHOP_FILTER_RUNES"; id 17007; pos 450, 84, 90, 30; flip; tex_background SHOP_BUTTON_BACK; tex_background_active SHOP_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Runes"; }
	window { class "button"; sid "ID_SHOP_FILTER_GEMS"; id 17008; pos 545, 84, 90, 30; flip; tex_background SHOP_BUTTON_BACK; tex_background_active SHOP_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Gems"; }
	window { class "windowsfield"; sid "ID_SHOP_UNIT_GRID"; id 17020; pos 10, 124, 430, 400; backcolor 0x80101820; grid_dimension 5, 5; }
	window { class "slider3"; sid "ID_SHOP_UNIT_SCROLL"; id 17016; pos 10, 532, 430, 24; }
	window { class "windowsfield"; sid "ID_SHOP_GOODS_GRID"; id 17021; pos 460, 124, 430, 400; backcolor 0x80101820; grid_dimension 5, 5; }
	window { class "slider3"; sid "ID_SHOP_GOODS_SCROLL"; id 17015; pos 460, 532, 430, 24; }
}
