#pragma once
// Number entry: which typed keys the number field takes, the codes that keys have, and the
// system beep that a refused second decimal point makes.

#include <QStringView>
#include <QValidator>

#include <cstdint>
#include <functional>

class QKeyEvent;

namespace numberentry {

// The codes of the keys without a character of their own.
inline constexpr uint32_t Backspace = 8, Tab = 9, Return = 13, LeftArrow = 28, RightArrow = 29,
                          UpArrow = 30, DownArrow = 31, ForwardDelete = 127;

// The key's code: the codes above for those keys, otherwise the code of the first character it
// types; 0 for a key that types nothing (Shift, F1, Home).
uint32_t keyCode(const QKeyEvent& event);
// True for a key pressed with Ctrl or Meta: a shortcut, not a typed key.
bool isShortcut(const QKeyEvent& event);

enum class Verdict { Accept, Reject, RejectWithBeep };
// What the number field does with a key of this code, given the text it holds now: editing
// keys, digits and one decimal point go in; a second point beeps; everything else is refused.
Verdict filterKey(uint32_t code, QStringView currentText);

// The system beep.
void Beep();
// Tests count beeps instead of hearing them; an empty function restores the real beep.
void setBeepForTests(std::function<void()> beep);

// Refuses an edit that would leave more than limit characters (code points) in the field.
class CharacterLimitValidator : public QValidator {
    Q_OBJECT
public:
    CharacterLimitValidator(int limit, QObject* parent);
    State validate(QString& input, int& position) const override;

private:
    int m_limit;
};

} // namespace numberentry
