// The per-unit results of a battle: for row r (0..17) the unit's name
// (2100 + r), damage dealt and kills (2200 + r), damage taken (2300 + r),
// hit points (2400 + r) and experience received (2600 + r); the column
// heads (2090-2094), the close button (2001) and the exit countdown of a
// network game (2618).

window
{
	class "zpwndstd";
	sid "ID_ARENA_END_DETAILS";
	id 2000;
	pos 140, 120, 1000, 720;
	backcolor 0xF0101820;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_AED_TITLE"; id 2002; str_id "str_aed_title"; pos 0, 4, 1000, 30; nostdbackground; calign; vercenter; font "std_bold"; font_color 0xFFF0D060; }
	window { class "text"; sid "ID_AED_HEAD0"; id 2090; str_id "str_aed_name"; pos 20, 36, 300, 30; nostdbackground; vercenter; calign; font_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_AED_HEAD1"; id 2091; str_id "str_aed_damage"; pos 330, 36, 200, 30; nostdbackground; vercenter; calign; font_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_AED_HEAD2"; id 2092; str_id "str_aed_taken"; pos 540, 36, 120, 30; nostdbackground; vercenter; calign; font_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_AED_HEAD3"; id 2093; str_id "str_aed_hp"; pos 670, 36, 140, 30; nostdbackground; vercenter; calign; font_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_AED_HEAD4"; id 2094; str_id "str_aed_exp"; pos 820, 36, 160, 30; nostdbackground; vercenter; calign; font_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_AED_2100"; id 2100; pos 20, 70, 300, 28; nostdbackground; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2200"; id 2200; pos 330, 70, 200, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2300"; id 2300; pos 540, 70, 120, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2400"; id 2400; pos 670, 70, 140, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2600"; id 2600; pos 820, 70, 160, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2101"; id 2101; pos 20, 100, 300, 28; nostdbackground; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2201"; id 2201; pos 330, 100, 200, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2301"; id 2301; pos 540, 100, 120, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2401"; id 2401; pos 670, 100, 140, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2601"; id 2601; pos 820, 100, 160, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2102"; id 2102; pos 20, 130, 300, 28; nostdbackground; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2202"; id 2202; pos 330, 130, 200, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2302"; id 2302; pos 540, 130, 120, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2402"; id 2402; pos 670, 130, 140, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2602"; id 2602; pos 820, 130, 160, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2103"; id 2103; pos 20, 160, 300, 28; nostdbackground; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2203"; id 2203; pos 330, 160, 200, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2303"; id 2303; pos 540, 160, 120, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2403"; id 2403; pos 670, 160, 140, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2603"; id 2603; pos 820, 160, 160, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2104"; id 2104; pos 20, 190, 300, 28; nostdbackground; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2204"; id 2204; pos 330, 190, 200, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2304"; id 2304; pos 540, 190, 120, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2404"; id 2404; pos 670, 190, 140, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2604"; id 2604; pos 820, 190, 160, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2105"; id 2105; pos 20, 220, 300, 28; nostdbackground; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2205"; id 2205; pos 330, 220, 200, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2305"; id 2305; pos 540, 220, 120, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2405"; id 2405; pos 670, 220, 140, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2605"; id 2605; pos 820, 220, 160, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2106"; id 2106; pos 20, 250, 300, 28; nostdbackground; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2206"; id 2206; pos 330, 250, 200, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2306"; id 2306; pos 540, 250, 120, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2406"; id 2406; pos 670, 250, 140, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2606"; id 2606; pos 820, 250, 160, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2107"; id 2107; pos 20, 280, 300, 28; nostdbackground; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2207"; id 2207; pos 330, 280, 200, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2307"; id 2307; pos 540, 280, 120, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2407"; id 2407; pos 670, 280, 140, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2607"; id 2607; pos 820, 280, 160, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2108"; id 2108; pos 20, 310, 300, 28; nostdbackground; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2208"; id 2208; pos 330, 310, 200, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2308"; id 2308; pos 540, 310, 120, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2408"; id 2408; pos 670, 310, 140, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2608"; id 2608; pos 820, 310, 160, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2109"; id 2109; pos 20, 340, 300, 28; nostdbackground; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2209"; id 2209; pos 330, 340, 200, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2309"; id 2309; pos 540, 340, 120, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2409"; id 2409; pos 670, 340, 140, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2609"; id 2609; pos 820, 340, 160, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2110"; id 2110; pos 20, 370, 300, 28; nostdbackground; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2210"; id 2210; pos 330, 370, 200, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2310"; id 2310; pos 540, 370, 120, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2410"; id 2410; pos 670, 370, 140, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2610"; id 2610; pos 820, 370, 160, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2111"; id 2111; pos 20, 400, 300, 28; nostdbackground; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2211"; id 2211; pos 330, 400, 200, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2311"; id 2311; pos 540, 400, 120, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2411"; id 2411; pos 670, 400, 140, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2611"; id 2611; pos 820, 400, 160, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2112"; id 2112; pos 20, 430, 300, 28; nostdbackground; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2212"; id 2212; pos 330, 430, 200, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2312"; id 2312; pos 540, 430, 120, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2412"; id 2412; pos 670, 430, 140, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2612"; id 2612; pos 820, 430, 160, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2113"; id 2113; pos 20, 460, 300, 28; nostdbackground; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2213"; id 2213; pos 330, 460, 200, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2313"; id 2313; pos 540, 460, 120, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2413"; id 2413; pos 670, 460, 140, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2613"; id 2613; pos 820, 460, 160, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2114"; id 2114; pos 20, 490, 300, 28; nostdbackground; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2214"; id 2214; pos 330, 490, 200, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2314"; id 2314; pos 540, 490, 120, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2414"; id 2414; pos 670, 490, 140, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2614"; id 2614; pos 820, 490, 160, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2115"; id 2115; pos 20, 520, 300, 28; nostdbackground; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2215"; id 2215; pos 330, 520, 200, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2315"; id 2315; pos 540, 520, 120, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2415"; id 2415; pos 670, 520, 140, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2615"; id 2615; pos 820, 520, 160, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2116"; id 2116; pos 20, 550, 300, 28; nostdbackground; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2216"; id 2216; pos 330, 550, 200, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2316"; id 2316; pos 540, 550, 120, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2416"; id 2416; pos 670, 550, 140, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2616"; id 2616; pos 820, 550, 160, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2117"; id 2117; pos 20, 580, 300, 28; nostdbackground; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2217"; id 2217; pos 330, 580, 200, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2317"; id 2317; pos 540, 580, 120, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2417"; id 2417; pos 670, 580, 140, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_2617"; id 2617; pos 820, 580, 160, 28; nostdbackground; vercenter; calign; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AED_COUNTDOWN"; id 2618; pos 20, 670, 100, 30; nostdbackground; vercenter; font_color 0xFFFFE080; }
	window { class "button"; sid "ID_AED_CLOSE"; id 2001; pos 800, 666, 180, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; str_id "str_aed_close"; }
}
