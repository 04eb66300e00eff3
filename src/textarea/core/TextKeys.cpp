/*
 * Holds the key bindings in one constant table, which textKeys() hands out whole and textKeyFor()
 * searches from the top. Nothing changes it at run time, so the span and the pointers given out
 * stay valid as long as the program runs. A new binding is a new row here; both functions then see
 * it.
 */
#include "textarea/core/TextKeys.h"

#include <algorithm>

namespace vell::detail {

namespace {

constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Alt = Qt::AltModifier;

// The first matching row wins, so a key with its modifiers should stand in a single row,
// alternates included. A row without a third value gets NoKey from the struct's default.
constexpr TextKeyBinding table[] = {
    {TextKey::LineDown, Qt::Key_Down},
    {TextKey::LineDownExtend, Shift | Qt::Key_Down},
    {TextKey::LineUp, Qt::Key_Up},
    {TextKey::LineUpExtend, Shift | Qt::Key_Up},
    {TextKey::CharLeft, Qt::Key_Left},
    {TextKey::CharLeftExtend, Shift | Qt::Key_Left},
    {TextKey::CharRight, Qt::Key_Right},
    {TextKey::CharRightExtend, Shift | Qt::Key_Right},
    {TextKey::WordLeft, Ctrl | Qt::Key_Left},
    {TextKey::WordLeftExtend, Ctrl | Shift | Qt::Key_Left},
    {TextKey::WordRight, Ctrl | Qt::Key_Right},
    {TextKey::WordRightExtend, Ctrl | Shift | Qt::Key_Right},
    {TextKey::Home, Qt::Key_Home},
    {TextKey::HomeExtend, Shift | Qt::Key_Home},
    {TextKey::LineEnd, Qt::Key_End},
    {TextKey::LineEndExtend, Shift | Qt::Key_End},
    {TextKey::DocumentStart, Ctrl | Qt::Key_Home},
    {TextKey::DocumentStartExtend, Ctrl | Shift | Qt::Key_Home},
    {TextKey::DocumentEnd, Ctrl | Qt::Key_End},
    {TextKey::DocumentEndExtend, Ctrl | Shift | Qt::Key_End},
    {TextKey::PageUp, Qt::Key_PageUp},
    {TextKey::PageUpExtend, Shift | Qt::Key_PageUp},
    {TextKey::PageDown, Qt::Key_PageDown},
    {TextKey::PageDownExtend, Shift | Qt::Key_PageDown},
    {TextKey::SelectAll, Ctrl | Qt::Key_A},
    {TextKey::Delete, Qt::Key_Delete},
    {TextKey::DeleteBack, Qt::Key_Backspace, Shift | Qt::Key_Backspace},
    {TextKey::DeleteWordLeft, Ctrl | Qt::Key_Backspace},
    {TextKey::DeleteWordRight, Ctrl | Qt::Key_Delete},
    {TextKey::Undo, Ctrl | Qt::Key_Z, Alt | Qt::Key_Backspace},
    {TextKey::Redo, Ctrl | Qt::Key_Y},
    {TextKey::Cut, Shift | Qt::Key_Delete},
    {TextKey::Copy, Ctrl | Qt::Key_Insert},
    {TextKey::Paste, Shift | Qt::Key_Insert},
    {TextKey::ToggleOvertype, Qt::Key_Insert},
    {TextKey::Newline, Qt::Key_Return, Shift | Qt::Key_Return},
    {TextKey::Tab, Qt::Key_Tab},
};

} // namespace

std::span<const TextKeyBinding> textKeys()
{
    return table;
}

const TextKeyBinding *textKeyFor(QKeyCombination key)
{
    const auto *found = std::find_if(std::begin(table), std::end(table), [&](const TextKeyBinding &b) {
        // Modifiers are compared too: Ctrl+Shift+A finds nothing, though Ctrl+A does. Without the
        // NoKey test, a lookup of Key_unknown would match the first row that has no alternate.
        return b.key == key || (b.alternate != NoKey && b.alternate == key);
    });
    return found == std::end(table) ? nullptr : found;
}

} // namespace vell::detail
