// The table of the keys the text area keeps.

#include "textarea/core/TextKeys.h"

#include <gtest/gtest.h>

#include <set>

namespace vell {
namespace {

using detail::TextKey;

// The table is checked against its own lookup, `textKeyFor`, which must lead from every key in it
// back to the entry that holds the key. A second test tries sample keys from outside: some must
// give a certain command, the others must find nothing.
TEST(TextKeys, EachKeyRunsOneCommandAndEachCommandIsListedOnce)
{
    // Main and alternate keys share this set, so a key that is the main one of one command and the
    // alternate of another is caught as well.
    std::set<int> keys;
    std::set<TextKey> commands;
    // Taken by reference, because the address of `b` is compared below: the lookup has to return
    // the table's own entry and not an equal copy.
    for (const detail::TextKeyBinding &b : detail::textKeys()) {
        EXPECT_TRUE(commands.insert(b.command).second) << int(b.command);
        // The combined int holds the modifiers along with the key, so Backspace and Ctrl+Backspace
        // count as different keys.
        EXPECT_TRUE(keys.insert(b.key.toCombined()).second) << b.key.toCombined();
        // Entries without an alternate all hold NoKey, which would fail as a duplicate from the
        // second one on.
        if (b.alternate != detail::NoKey) {
            EXPECT_TRUE(keys.insert(b.alternate.toCombined()).second) << b.alternate.toCombined();
            EXPECT_EQ(detail::textKeyFor(b.alternate), &b);
        }
        EXPECT_EQ(detail::textKeyFor(b.key), &b);
    }
}

TEST(TextKeys, KeepsThoseOfAPlainTextAreaOnly)
{
    // Shift+Insert has to give Paste although Ctrl+V, below, must not be found: the check goes by
    // key and not by command.
    const struct {
        const char *name;
        QKeyCombination key;
        TextKey command;
    } kept[] = {
        {"Shift+Right", Qt::SHIFT | Qt::Key_Right, TextKey::CharRightExtend},
        {"Ctrl+Backspace", Qt::CTRL | Qt::Key_Backspace, TextKey::DeleteWordLeft},
        {"Shift+Insert", Qt::SHIFT | Qt::Key_Insert, TextKey::Paste},
        {"Alt+Backspace", Qt::ALT | Qt::Key_Backspace, TextKey::Undo},
        {"Ctrl+Shift+End", Qt::CTRL | Qt::SHIFT | Qt::Key_End, TextKey::DocumentEndExtend},
    };
    for (const auto &k : kept) {
        const detail::TextKeyBinding *b = detail::textKeyFor(k.key);
        // An assertion that ends the test, since the next line reads through the pointer.
        ASSERT_NE(b, nullptr) << k.name;
        EXPECT_EQ(b->command, k.command) << k.name;
    }
    const struct {
        const char *name;
        QKeyCombination key;
    } cleared[] = {
        {"Ctrl+Shift+L deletes the line", Qt::CTRL | Qt::SHIFT | Qt::Key_L},
        {"Ctrl+Shift+U upper-cases, and is the input method's", Qt::CTRL | Qt::SHIFT | Qt::Key_U},
        {"Ctrl+U lower-cases", Qt::CTRL | Qt::Key_U},
        {"Ctrl+T transposes lines", Qt::CTRL | Qt::Key_T},
        {"Ctrl+D duplicates", Qt::CTRL | Qt::Key_D},
        {"Ctrl+L cuts the line", Qt::CTRL | Qt::Key_L},
        {"Ctrl+Shift+Delete deletes to the line's end", Qt::CTRL | Qt::SHIFT | Qt::Key_Delete},
        {"Shift+Tab de-indents", Qt::SHIFT | Qt::Key_Tab},
        {"Alt+Shift+Down selects a rectangle", Qt::ALT | Qt::SHIFT | Qt::Key_Down},
        {"Ctrl++ zooms", Qt::CTRL | Qt::Key_Plus},
        {"Ctrl+X is the menu's", Qt::CTRL | Qt::Key_X},
        {"Ctrl+C is the menu's", Qt::CTRL | Qt::Key_C},
        {"Ctrl+V is the menu's", Qt::CTRL | Qt::Key_V},
    };
    for (const auto &k : cleared)
        EXPECT_EQ(detail::textKeyFor(k.key), nullptr) << k.name;
}

} // namespace
} // namespace vell
