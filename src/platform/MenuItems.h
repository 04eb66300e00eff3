/*
 * Describes the menu bar once, as macro tables, and expands them into the enums that name menus
 * and items and into constant arrays for building the menus. Each expansion passes in small macros
 * that pick the columns it needs, so enums and arrays cannot drift apart. A new entry is one new
 * line in the table; its menu must also stand in the menus' table, or the expansion does not
 * compile.
 */
#pragma once

#include <optional>

namespace vell {

// The menu bar in screen order, one line an entry: its menu, the item, its
// caption, its shortcut (in Qt's portable text), and whether it is enabled
// when the window is created. Separators carry a name and no item. The
// window builds its menus from this table and MenuItem is made from it.
#define VELL_MENU_BAR(ITEM, SEPARATOR)                                                                                 \
    ITEM(M1, M10, "&Nouveau", "", true)                                                                                \
    ITEM(M1, M11, "&Ouvrir...", "", true)                                                                              \
    ITEM(M1, M12, "&Enregistrer...", "", false)                                                                        \
    SEPARATOR(M1, tiret1)                                                                                              \
    ITEM(M1, M14, "&Imprimer...", "", false)                                                                           \
    ITEM(M1, M15, "&Choisir imprimante...", "", true)                                                                  \
    SEPARATOR(M1, tiret2)                                                                                              \
    ITEM(M1, M13, "&Quitter", "", true)                                                                                \
    ITEM(M2, M21, "Cou&per", "Ctrl+X", false)                                                                          \
    ITEM(M2, M22, "&Copier", "Ctrl+C", false)                                                                          \
    ITEM(M2, M23, "Co&ller", "Ctrl+V", true)                                                                           \
    SEPARATOR(M2, tiret3)                                                                                              \
    ITEM(M2, M24, "&Rechercher...", "", false)                                                                         \
    ITEM(M2, M25, "&Suivant", "F3", false)                                                                             \
    SEPARATOR(M2, tiret4)                                                                                              \
    ITEM(M2, M26, "Re&mplacer...", "", false)                                                                          \
    ITEM(m3, M31, "&Police...", "Ctrl+P", true)                                                                        \
    ITEM(m3, m32, "&Couleur de fond...", "", true)                                                                     \
    ITEM(M4, M41, "&A propos...", "", true)

// The menus, in screen order, with their captions.
#define VELL_MENUS(MENU)                                                                                               \
    MENU(M1, "&Fichier")                                                                                               \
    MENU(M2, "&Editer")                                                                                                \
    MENU(m3, "&Options")                                                                                               \
    MENU(M4, "&?")

// M1 "&Fichier"... and M10 "&Nouveau"..., as the tables above say.
#define VELL_MENU_NAME(menu, caption) menu,
#define VELL_ITEM_NAME(menu, item, caption, shortcut, enabled) item,
// Separators expand to nothing here, so they take no MenuItem value.
#define VELL_NOTHING(menu, name)
enum class Menu { VELL_MENUS(VELL_MENU_NAME) };
// Values follow screen order, not the numbers in the names: M13 comes after M15 and has value 5.
// They are not indexes into menuEntries either, which counts separators too: there M13 stands at
// index 7.
enum class MenuItem { VELL_MENU_BAR(VELL_ITEM_NAME, VELL_NOTHING) };
#undef VELL_NOTHING
#undef VELL_ITEM_NAME
#undef VELL_MENU_NAME

struct MenuEntry {
    Menu menu;
    // Test this before use: reading the value of a separator's empty optional is undefined.
    std::optional<MenuItem> item; // none: a separator
    const char *name;
    // The ampersand marks the letter that picks the entry from the keyboard, such as Q in
    // "&Quitter".
    const char *caption;
    const char *shortcut;
    // Only the state at creation; the table is constant, so later changes must be kept elsewhere.
    bool enabledAtStart;
};

struct MenuTitle {
    Menu menu;
    const char *name;
    const char *caption;
};

// The # operator turns the identifier into its text, so the name always matches the enumerator,
// letter case included, as with m32.
#define VELL_ENTRY(menu, item, caption, shortcut, enabled)                                                             \
    {Menu::menu, MenuItem::item, #item, caption, shortcut, enabled},
// The caption "-" and the enabled flag only fill the fields; the empty item is what tells a
// separator apart.
#define VELL_SEPARATOR(menu, name) {Menu::menu, std::nullopt, #name, "-", "", true},
inline constexpr MenuEntry menuEntries[] = {VELL_MENU_BAR(VELL_ENTRY, VELL_SEPARATOR)};
#undef VELL_SEPARATOR
#undef VELL_ENTRY

#define VELL_TITLE(menu, caption) {Menu::menu, #menu, caption},
// Made from the same table as Menu, so a Menu value is also the index of its title here: m3 has
// value 2 and menuTitles[2] is "&Options".
inline constexpr MenuTitle menuTitles[] = {VELL_MENUS(VELL_TITLE)};
#undef VELL_TITLE

} // namespace vell
