/*
 * Builds the About window once and refills it on each ShowAbout. The constructor lays out an
 * enlarged bold name, a version line, a sunken rule, a two-column grid of rows and a Close button.
 * SetInfo rewrites the two labels and rebuilds the grid from AboutRows, and ShowAbout reads fresh
 * info, fills the window and brings it forward.
 */
#include "tfabout.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFAbout::TFAbout(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FAbout"));
    setWindowTitle(QStringLiteral("About Orvello"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 12);

    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("lblName"));
    QFont big = m_name->font();
    big.setBold(true);
    // The point size is 1.6 times the label's own, so a 9 pt default becomes 14.4 pt.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    m_name->setFont(big);
    layout->addWidget(m_name);
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("lblVersion"));
    layout->addWidget(m_version);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addSpacing(6);
    layout->addWidget(line);
    layout->addSpacing(4);

    m_rows = new QGridLayout;
    m_rows->setHorizontalSpacing(16);
    m_rows->setVerticalSpacing(4);
    layout->addLayout(m_rows);
    layout->addSpacing(8);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close only hides the window, so the caller's pointer keeps it and the next ShowAbout reuses
    // it.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    layout->addWidget(buttons);
    // With SetFixedSize the window takes the layout's size hint, so it grows or shrinks whenever
    // SetInfo rebuilds the rows.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFAbout::SetInfo(const TAboutInfo& info) {
    m_info = info;
    m_name->setText(info.ProgramName);
    m_version->setText(QStringLiteral("Version ") + info.Version);
    // takeAt returns null once the grid is empty. Each old row's labels are deleted with their
    // layout items, so repeated calls do not pile up widgets.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int row = 0;
    for (const auto& [label, text] : AboutRows(info)) {
        auto* name = new QLabel(label + QLatin1Char(':'), this);
        auto* value = new QLabel(text, this);
        value->setObjectName(QStringLiteral("value ") + label);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_rows->addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignTop);
        m_rows->addWidget(value, row, 1, Qt::AlignLeft | Qt::AlignTop);
        ++row;
    }
}

TFAbout* TFAbout::ShowAbout(QPointer<TFAbout>& window, QWidget* parent, const QString& programFolder,
                            const QString& audioOutput) {
    if (!window) window = new TFAbout(parent);
    window->SetInfo(ReadAboutInfo(programFolder, audioOutput));
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
