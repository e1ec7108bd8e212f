/*
 * Converts between the toolkit's keyboard events and points and the window system's keyboard
 * messages and lower-left coordinates. virtualKeyOf maps toolkit keys to virtual keys.
 * toolkitKeyOf runs a shorter table the other way and falls back to the character. keyboardEventOf
 * packs flags, repeat count and scan code into the first event parameter, and the character and
 * virtual key into the second. lowerLeftPoint flips the vertical axis using the widget's height.
 */
#include "ieventtranslate.hpp"

#include "iwindow.hpp"

#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace {
// Toolkit key -> the window system's virtual key.
IKeyboardEvent::VirtualKey virtualKeyOf(int key)
{
    // Keys that are not listed here and are not F keys give vkNone, so keyboardEventOf sets no
    // virtual-key flag for them.
    switch (key) {
    case Qt::Key_Backspace:
        return IKeyboardEvent::vkBackspace;
    case Qt::Key_Tab:
        return IKeyboardEvent::vkTab;
    case Qt::Key_Backtab:
        return IKeyboardEvent::vkBacktab;
    case Qt::Key_Return:
        return IKeyboardEvent::vkNewline;
    case Qt::Key_Enter:
        return IKeyboardEvent::vkEnter;
    case Qt::Key_Escape:
        return IKeyboardEvent::vkEsc;
    case Qt::Key_Space:
        return IKeyboardEvent::vkSpace;
    case Qt::Key_PageUp:
        return IKeyboardEvent::vkPageUp;
    case Qt::Key_PageDown:
        return IKeyboardEvent::vkPageDown;
    case Qt::Key_End:
        return IKeyboardEvent::vkEnd;
    case Qt::Key_Home:
        return IKeyboardEvent::vkHome;
    case Qt::Key_Left:
        return IKeyboardEvent::vkLeft;
    case Qt::Key_Up:
        return IKeyboardEvent::vkUp;
    case Qt::Key_Right:
        return IKeyboardEvent::vkRight;
    case Qt::Key_Down:
        return IKeyboardEvent::vkDown;
    case Qt::Key_Insert:
        return IKeyboardEvent::vkInsert;
    case Qt::Key_Delete:
        return IKeyboardEvent::vkDelete;
    case Qt::Key_Shift:
        return IKeyboardEvent::vkShift;
    case Qt::Key_Control:
        return IKeyboardEvent::vkCtrl;
    case Qt::Key_Alt:
        return IKeyboardEvent::vkAlt;
    case Qt::Key_Pause:
        return IKeyboardEvent::vkBreak;
    default:
        // The toolkit's F1 to F24 codes and the virtual F keys are both consecutive, so the offset
        // carries over; for example, Key_F3 is Key_F1 + 2 and gives vkF1 + 2.
        if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
            return IKeyboardEvent::VirtualKey(IKeyboardEvent::vkF1 + (key - Qt::Key_F1));
        return IKeyboardEvent::vkNone;
    }
}
} // namespace

namespace ieventtranslate {
int toolkitKeyOf(IKeyboardEvent::VirtualKey vk, unsigned short character)
{
    // This is the reverse of virtualKeyOf without Shift, Ctrl, Alt, Break and the F keys, so those
    // come back through the character or as Key_unknown.
    static const std::pair<int, IKeyboardEvent::VirtualKey> keys[] = {
        { Qt::Key_Backspace, IKeyboardEvent::vkBackspace },
        { Qt::Key_Tab, IKeyboardEvent::vkTab },
        { Qt::Key_Backtab, IKeyboardEvent::vkBacktab },
        { Qt::Key_Return, IKeyboardEvent::vkNewline },
        { Qt::Key_Enter, IKeyboardEvent::vkEnter },
        { Qt::Key_Escape, IKeyboardEvent::vkEsc },
        { Qt::Key_Space, IKeyboardEvent::vkSpace },
        { Qt::Key_PageUp, IKeyboardEvent::vkPageUp },
        { Qt::Key_PageDown, IKeyboardEvent::vkPageDown },
        { Qt::Key_End, IKeyboardEvent::vkEnd },
        { Qt::Key_Home, IKeyboardEvent::vkHome },
        { Qt::Key_Left, IKeyboardEvent::vkLeft },
        { Qt::Key_Up, IKeyboardEvent::vkUp },
        { Qt::Key_Right, IKeyboardEvent::vkRight },
        { Qt::Key_Down, IKeyboardEvent::vkDown },
        { Qt::Key_Insert, IKeyboardEvent::vkInsert },
        { Qt::Key_Delete, IKeyboardEvent::vkDelete },
    };
    // The first pair whose virtual key matches wins; otherwise the character decides.
    for (auto& [key, v] : keys)
        if (v == vk && vk != IKeyboardEvent::vkNone)
            return key;
    // Lowercase letters map to the letter keys: 'c' gives Key_A + 2, which is Key_C.
    if (character >= 'a' && character <= 'z')
        return Qt::Key_A + (character - 'a');
    // The toolkit's codes for other printable ASCII keys equal the uppercased character, so '1'
    // gives 0x31, which is Key_1. A zero or non-ASCII character gives Key_unknown.
    if (character > 0 && character < 0x80)
        return QChar(character).toUpper().unicode();
    return Qt::Key_unknown;
}

IKeyboardEvent keyboardEventOf(IWindow* window, const QKeyEvent* ke)
{
    unsigned short flags = 0;
    QString text = ke->text();
    unsigned short character = 0;
    // Control characters below 0x20 and DEL normally get no character flag, so a Ctrl+letter
    // control code is not reported as a character.
    if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F) {
        flags |= IKeyboardEvent::charFlag;
        character = text.at(0).unicode();
    } else if (!text.isEmpty()
        && (ke->key() == Qt::Key_Backspace || ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Return
            || ke->key() == Qt::Key_Enter || ke->key() == Qt::Key_Escape)) {
        // Backspace, Tab, Return, Enter and Escape produce control codes such as 0x08 or 0x0D, but
        // they still count as characters and keep their code.
        flags |= IKeyboardEvent::charFlag;
        character = text.at(0).unicode();
    }
    IKeyboardEvent::VirtualKey vk = virtualKeyOf(ke->key());
    if (vk != IKeyboardEvent::vkNone)
        flags |= IKeyboardEvent::virtualKeyFlag;
    // The scan-code flag is always set, even when the native scan code is 0.
    flags |= IKeyboardEvent::scanCodeFlag;
    if (ke->type() == QEvent::KeyRelease)
        flags |= IKeyboardEvent::keyUpFlag;
    if (ke->modifiers() & Qt::ShiftModifier)
        flags |= IKeyboardEvent::shiftFlag;
    if (ke->modifiers() & Qt::ControlModifier)
        flags |= IKeyboardEvent::ctrlFlag;
    if (ke->modifiers() & Qt::AltModifier)
        flags |= IKeyboardEvent::altFlag;
    // The count is clamped to 1..255 so it fits the eight bits between the flags and the scan
    // code; a count of 0 becomes 1.
    unsigned long repeat = static_cast<unsigned long>(std::clamp(ke->count(), 1, 255));
    unsigned long scan = ke->nativeScanCode() & 0xFF;
    // Flags fill bits 0-15, the repeat count bits 16-23 and the scan code's low byte bits 24-31.
    // For example, count 1 and scan 0x1E give flags | 0x00010000 | 0x1E000000.
    IEventParameter1 p1(flags | repeat << 16 | scan << 24);
    // Holds the character (0 when none) and the virtual key (vkNone when none).
    IEventParameter2 p2(character, static_cast<unsigned short>(vk));
    return IKeyboardEvent(window, p1, p2);
}

IPoint lowerLeftPoint(const QWidget* widget, const QPoint& p)
{
    // The -1 makes the bottom pixel row 0. With a height of 100, y 0 becomes 99 and y 99 becomes
    // 0.
    return IPoint(p.x(), widget->height() - 1 - p.y());
}
} // namespace ieventtranslate
