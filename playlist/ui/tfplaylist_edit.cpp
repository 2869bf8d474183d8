// The playlist window's editing and playing: the toolbar's five menus and the two context menus,
// adding files (with its progress and Cancel) and stream addresses, deleting, clearing, naming,
// moving, copying and sorting, the play order, the properties dialog and playing a track from
// the window. Every question goes through ShowMessage or tplaylistdialogs.h.
#include "tfplaylist.h"

#include "playlisttext.h"
#include "tdovuzavozi.h"
#include "tfproperties.h"
#include "timage.h"
#include "tlistgrid.h"
#include "tmessagebox.h"
#include "tplaylistdialogs.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

namespace {

// An add that runs longer than this shows its progress.
constexpr qint64 kShowProgressAfterMs = 500;
// How long an add reads files before the window handles its events again.
constexpr qint64 kAddSliceMs = 25;

QString groupCaption() { return QStringLiteral("Input Group Name"); }
QString groupPrompt() { return QStringLiteral("Group Name:"); }

}  // namespace

void TFPlayList::createMenus() {
    auto menu = [this](const char* name) {
        auto* m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    pmAdd = menu("pmAdd");
    connect(pmAdd->addAction(QStringLiteral("Add File(s) ...")), &QAction::triggered, this, &TFPlayList::AddFilesClick);
    connect(pmAdd->addAction(QStringLiteral("Add URL ...")), &QAction::triggered, this, &TFPlayList::AddURLClick);

    pmDel = menu("pmDel");
    connect(pmDel->addAction(QStringLiteral("Delete Selected")), &QAction::triggered, this,
            &TFPlayList::DeleteItemClick);

    pmList = menu("pmList");
    connect(pmList->addAction(QStringLiteral("Save List...")), &QAction::triggered, this, &TFPlayList::SaveListClick);
    connect(pmList->addAction(QStringLiteral("Rename List")), &QAction::triggered, this, &TFPlayList::RenameGroupClick);
    connect(pmList->addAction(QStringLiteral("Clear List")), &QAction::triggered, this, &TFPlayList::ClearListClick);
    connect(pmList->addAction(QStringLiteral("Delete List")), &QAction::triggered, this, &TFPlayList::DeleteGroupClick);
    connect(pmList->addAction(QStringLiteral("New List")), &QAction::triggered, this, &TFPlayList::NewGroupClick);

    pmSort = menu("pmSort");
    const std::pair<const char*, int> sorts[] = {{"Sort by Title", skTitle},
                                                 {"Sort by FileName", skFileName},
                                                 {"Sort by Album", skAlbum},
                                                 {"Sort by Artist", skArtist},
                                                 {"Sort by OpenIndex", skOpenIndex}};
    for (const auto& [caption, key] : sorts)
        connect(pmSort->addAction(QString::fromLatin1(caption)), &QAction::triggered, this,
                [this, key = key] { SortClick(key); });

    // The play order: three radio items and the repeat switch. "Recycle Play" starts without its
    // check mark, as the flag it shows starts off.
    pmMode = menu("pmMode");
    auto* orders = new QActionGroup(pmMode);
    orders->setExclusive(true);
    auto orderItem = [&](const char* caption, TPlayOrder order) {
        QAction* item = pmMode->addAction(QString::fromLatin1(caption));
        item->setCheckable(true);
        item->setChecked(m_playlist->PlayOrder() == order);
        orders->addAction(item);
        connect(item, &QAction::triggered, this, [this, order] { m_playlist->SetPlayOrder(order); });
        return item;
    };
    miOrderPlay = orderItem("Order Play", poInOrder);
    miRandomPlay = orderItem("Random Play", poRandom);
    miPlayOne = orderItem("Play One", poPlayOne);
    pmMode->addSeparator();
    miRecyclePlay = pmMode->addAction(QStringLiteral("Recycle Play"));
    miRecyclePlay->setCheckable(true);
    miRecyclePlay->setChecked(m_playlist->RecyclePlay());
    connect(miRecyclePlay, &QAction::toggled, this, [this](bool on) { m_playlist->SetRecyclePlay(on); });

    pmListBox = menu("pmListBox");
    connect(pmListBox->addAction(QStringLiteral("Play")), &QAction::triggered, this, &TFPlayList::ListDblClick);
    pmListBox->addSeparator();
    connect(pmListBox->addAction(QStringLiteral("Add Files...")), &QAction::triggered, this,
            &TFPlayList::AddFilesClick);
    connect(pmListBox->addAction(QStringLiteral("Add URL")), &QAction::triggered, this, &TFPlayList::AddURLClick);
    connect(pmListBox->addAction(QStringLiteral("Delete Item")), &QAction::triggered, this,
            &TFPlayList::DeleteItemClick);
    pmListBox->addSeparator();
    connect(pmListBox->addAction(QStringLiteral("Move Item to List...")), &QAction::triggered, this,
            [this] { MoveItemClick(false); });
    connect(pmListBox->addAction(QStringLiteral("Copy Item to List...")), &QAction::triggered, this,
            [this] { MoveItemClick(true); });
    connect(pmListBox->addAction(QStringLiteral("Clear Items")), &QAction::triggered, this,
            &TFPlayList::ClearListClick);
    pmListBox->addSeparator();
    pmListBox->addAction(QStringLiteral("Title List"));     // no action
    pmListBox->addAction(QStringLiteral("FileName List"));  // no action
    pmListBox->addSeparator();
    connect(pmListBox->addAction(QStringLiteral("Properties...")), &QAction::triggered, this,
            &TFPlayList::PropertiesClick);

    pmGroup = menu("pmGroup");
    connect(pmGroup->addAction(QStringLiteral("New Group")), &QAction::triggered, this, &TFPlayList::NewGroupClick);
    connect(pmGroup->addAction(QStringLiteral("Delete Group")), &QAction::triggered, this,
            &TFPlayList::DeleteGroupClick);
    connect(pmGroup->addAction(QStringLiteral("Rename Group")), &QAction::triggered, this,
            &TFPlayList::RenameGroupClick);

    // A press of any button has selected the row under the pointer before a context menu opens.
    for (TListGrid* grid : {List, Lists}) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& pos) {
            if (m_adding) return;
            if (grid == List) List->update();
            (grid == List ? pmListBox : pmGroup)->exec(grid->mapToGlobal(pos));
        });
        // A double-click on a group name has shown that group first; either plays the selected track.
        connect(grid, &TListGrid::DblClick, this, [this] {
            if (!m_adding) ListDblClick();
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Adding

void TFPlayList::createAddProgress() {
    AddProgress = new QWidget(this);
    AddProgress->setObjectName(QStringLiteral("AddProgress"));
    AddProgress->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(AddProgress);
    row->setContentsMargins(4, 1, 2, 1);
    row->setSpacing(4);
    AddProgressText = new QLabel(AddProgress);
    AddProgressBar = new QProgressBar(AddProgress);
    AddProgressBar->setTextVisible(false);
    AddCancel = new QPushButton(QStringLiteral("Cancel"), AddProgress);
    AddCancel->setObjectName(QStringLiteral("AddCancel"));
    row->addWidget(AddProgressText);
    row->addWidget(AddProgressBar, 1);
    row->addWidget(AddCancel);
    connect(AddCancel, &QPushButton::clicked, this, &TFPlayList::CancelAdding);
    AddProgress->hide();
}

void TFPlayList::showAddProgress(int done, int total) {
    // Across the bottom of both lists, wherever the window's size has put them.
    const QRect lists = Lists->geometry().united(List->geometry());
    const int h = std::min(lists.height(), 22);
    AddProgress->setGeometry(lists.left(), lists.bottom() + 1 - h, lists.width(), h);
    // In the list's own colours, whatever the skin.
    const auto colour = [](TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); };
    QPalette palette = AddProgress->palette();
    palette.setColor(QPalette::Window, colour(ListColors.Bkgnd2));
    palette.setColor(QPalette::WindowText, colour(ListColors.Text));
    palette.setColor(QPalette::Base, colour(ListColors.Bkgnd));
    palette.setColor(QPalette::Highlight, colour(ListColors.SelectionColor));
    AddProgress->setPalette(palette);
    AddProgressText->setText(QStringLiteral("Adding %1 of %2").arg(done).arg(total));
    AddProgressBar->setRange(0, total);
    AddProgressBar->setValue(done);
    if (!AddProgress->isVisible()) {
        AddProgress->show();
        AddProgress->raise();
    }
}

void TFPlayList::setEditingEnabled(bool enabled) {
    // While files are added only the window's place and size, and Cancel, take input: the shown
    // group must stay what it is until the add ends.
    for (QWidget* w : std::initializer_list<QWidget*>{List, Lists, btnbarpre, btnbarnext, btnbarthumb, btnpre, btnNext,
                                                      btnthumb, imgsplit, btnAdd, btnDel, btnList, btnSort, btnMode})
        w->setEnabled(enabled);
}

int TFPlayList::AddFilesToList() {
    if (m_adding) return 0;
    if (!m_engine || !m_engine->PlayerReady()) {
        ShowMessage(QStringLiteral("Cannot open file (DovuZavozi is not ready)"), QStringLiteral("Confirm"));
        return 0;
    }
    const QString filter =
        OpenDialogFilter(m_engine->GetNativeFileExts(), m_engine->GetPluginFileExts(), m_engine->GetAddOnFileExts());
    const std::optional<QStringList> files = AskOpenFiles(isVisible() ? this : nullptr, filter);
    if (!files || files->isEmpty()) return 0;

    m_adding = true;
    m_cancelAdding = false;
    setEditingEnabled(false);
    TDOVUZavozi* engine = m_engine;
    const TPlaylist::TGetStreamInfo readInfo = [engine](const QString& name, TStreamInfo& info) {
        // Only regular files reach the engine: a folder is no track, and reading a pipe would
        // hold the window until someone writes to it.
        if (!QFileInfo(name).isFile()) return false;
        uint8_t supportedBy = 0;
        return engine->GetStreamInfo(name, info, supportedBy);
    };
    QElapsedTimer clock;
    clock.start();
    qint64 sliceEnd = kAddSliceMs;
    int added = 0, done = 0;
    const int total = int(files->size());
    for (const QString& file : *files) {
        if (m_cancelAdding || !m_engine) break;
        if (m_playlist->AddFile(file, readInfo)) ++added;
        ++done;
        if (clock.elapsed() < sliceEnd) continue;
        // Let the window breathe: the list as far as it is, the progress once it takes a while.
        RefreshItems();
        if (clock.elapsed() >= kShowProgressAfterMs) showAddProgress(done, total);
        QCoreApplication::processEvents();
        sliceEnd = clock.elapsed() + kAddSliceMs;
    }
    AddProgress->hide();
    setEditingEnabled(true);
    m_playlist->FinishAddingFiles(false);
    m_adding = false;
    return added;
}

void TFPlayList::AddFilesClick() {
    AddFilesToList();
    m_playlist->SetModified();  // whether or not anything was added
}

void TFPlayList::SelectTemporaryList() { Lists->SetRow(0); }

void TFPlayList::AddURLClick() {
    const std::optional<QString> url = AskText(this, QStringLiteral("Input URL address"), QStringLiteral("URL:"), {});
    if (!url || url->isEmpty() || !m_engine) return;
    // The engine reports an address it cannot open itself.
    if (m_engine->Open(*url)) m_playlist->AddStream(m_engine->StreamInfo());
}

// ---------------------------------------------------------------------------------------------
// Deleting, naming, moving, sorting

void TFPlayList::DeleteItemClick() {
    const int row = m_playlist->DeleteItem(List->Row());
    if (row >= 0) List->SetRow(row);
}

void TFPlayList::ClearListClick() {
    if (ShowMessage(QStringLiteral("Do you realy want to clear this list? "), QStringLiteral("Orvello"),
                    TMsgIcon::Question, TMsgButtons::YesNo)
        != TMsgResult::Yes)
        return;
    m_playlist->ClearShownGroup();
}

void TFPlayList::DeleteGroupClick() {
    const int row = Lists->Row();
    if (row <= 0) return;  // the temporary list stays, without a question
    if (ShowMessage(QStringLiteral("Do you realy want to Delete this list? "), QStringLiteral("Orvello"),
                    TMsgIcon::Question, TMsgButtons::YesNo)
        != TMsgResult::Yes)
        return;
    m_playlist->DeleteGroup(row);  // the group list follows the group now shown
}

void TFPlayList::RenameGroupClick() {
    const int row = Lists->Row();
    const std::optional<QString> name = AskText(this, groupCaption(), groupPrompt(), m_playlist->GroupName(row));
    if (name) m_playlist->RenameGroup(row, *name);
}

void TFPlayList::NewGroupClick() {
    const std::optional<QString> name = AskText(this, groupCaption(), groupPrompt(), m_playlist->DefaultGroupName());
    if (name) m_playlist->NewGroup(*name);
}

void TFPlayList::SaveListClick() {
    const std::optional<QString> name = AskText(this, groupCaption(), groupPrompt(), m_playlist->DefaultGroupName());
    if (name) m_playlist->SaveShownGroupAs(*name);
}

void TFPlayList::MoveItemClick(bool copy) {
    const int row = List->Row();
    if (!m_playlist->ShownGroup()->Item(row)) return;
    const std::optional<QString> target = AskGroup(this, m_playlist->TargetGroupNames());
    if (!target) return;
    if (copy)
        m_playlist->CopyItemToGroup(row, *target);
    else
        m_playlist->MoveItemToGroup(row, *target);
}

void TFPlayList::SortClick(int key) { m_playlist->SortShownGroup(key); }

void TFPlayList::PropertiesClick() {
    TMediaInf* item = m_playlist->ShownGroup()->Item(List->Row());
    if (!item) return;
    if (TFProperties::ShowMediaProperties(*item, this).Changed) {
        m_playlist->SetModified();
        LastHintRow = -1;  // the next move over the row shows its new title
        List->update();
    }
}

// ---------------------------------------------------------------------------------------------
// Playing from the window

void TFPlayList::ListDblClick() {
    const int row = List->Row();
    const TMediaInf* item = m_playlist->ShownGroup()->Item(row);
    if (!item || !m_engine) return;
    // The engine's calls handle events while they wait: keep what they need before them.
    const QString fileName = item->Info.FileName;
    const TMediaGroup* group = m_playlist->ShownGroup();
    m_engine->Stop();
    if (!m_engine || !m_engine->Open(fileName)) return;  // the engine has said why
    if (OnTotalTimeText) OnTotalTimeText(LengthText(m_engine->PlayLength()));
    m_engine->Play();
    // The row becomes the current track unless the list changed under the engine's waits.
    if (m_playlist->ShownGroup() == group && m_playlist->ShownGroup()->Item(row) == item) m_playlist->PlayItem(row);
}
