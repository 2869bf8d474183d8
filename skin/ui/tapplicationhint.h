#pragma once
// The application's hint text: the hint of the menu item or control the user points at. Menus
// set it; whoever shows hints (a status line, a balloon) listens to HintChanged.
#include <QObject>
#include <QString>

class TApplicationHint final : public QObject {
    Q_OBJECT
public:
    static TApplicationHint& Instance();
    const QString& Hint() const { return m_hint; }
    void SetHint(const QString& hint);

signals:
    void HintChanged(const QString& hint);

private:
    TApplicationHint() = default;
    QString m_hint;
};
