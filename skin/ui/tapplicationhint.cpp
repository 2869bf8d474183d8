/*
 * A single hint object, created on first use, stores the text and emits HintChanged on every
 * SetHint, even an unchanged one.
 */
#include "tapplicationhint.h"

TApplicationHint& TApplicationHint::Instance() {
    static TApplicationHint instance;
    return instance;
}

void TApplicationHint::SetHint(const QString& hint) {
    m_hint = hint;
    emit HintChanged(m_hint);
}
