/*
 * Turns key events into codes and judges them for the number field: editing keys keep fixed codes,
 * other keys use their first character's code, and filterKey accepts editing keys, digits and a
 * first decimal point. Beep goes through an override that tests can set, and the validator counts
 * characters with framework::Len.
 */
#include "numberentry.h"

#include "framework/text.h"

#include <QApplication>
#include <QKeyEvent>

namespace numberentry {
namespace {

std::function<void()>& beepOverride()
{
    static std::function<void()> beep;
    return beep;
}

} // namespace

uint32_t keyCode(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Backspace:
        return Backspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Return;
    case Qt::Key_Left:
        return LeftArrow;
    case Qt::Key_Right:
        return RightArrow;
    case Qt::Key_Up:
        return UpArrow;
    case Qt::Key_Down:
        return DownArrow;
    case Qt::Key_Delete:
        return ForwardDelete;
    default:
        return framework::Asc(event.text());
    }
}

bool isShortcut(const QKeyEvent& event)
{
    // Shift or Alt alone does not make a shortcut.
    return event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
}

Verdict filterKey(uint32_t code, QStringView currentText)
{
    switch (code) {
    case Backspace:
    case Tab:
    case LeftArrow:
    case RightArrow:
    case ForwardDelete:
    case Return:
        return Verdict::Accept;
    default:
        break;
    }
    // 48 to 57 are the codes of the digits 0 to 9.
    if (code > 47 && code < 58)
        return Verdict::Accept;
    // 46 is the decimal point; it is refused with a beep when InStr finds one already in the text.
    if (code == 46)
        return framework::InStr(currentText, u".") > 0 ? Verdict::RejectWithBeep
                                                        : Verdict::Accept;
    return Verdict::Reject;
}

void Beep()
{
    if (const auto& beep = beepOverride()) {
        beep();
        return;
    }
    QApplication::beep();
}

void setBeepForTests(std::function<void()> beep) { beepOverride() = std::move(beep); }

CharacterLimitValidator::CharacterLimitValidator(int limit, QObject* parent)
    : QValidator(parent), m_limit(limit)
{
}

QValidator::State CharacterLimitValidator::validate(QString& input, int&) const
{
    return framework::Len(input) <= m_limit ? Acceptable : Invalid;
}

} // namespace numberentry
