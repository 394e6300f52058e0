/*
 * Fills a combo box with the desktop's feed readers and changes the default reader when an entry
 * is chosen. Calls to DefaultReader run on named worker threads, and their results are posted back
 * to the main thread. Each worker holds the reader through a shared_ptr and the widget through a
 * QPointer, so a chooser deleted in the meantime is skipped rather than touched. Setting a reader,
 * or closing the file panel without a usable entry, ends in refreshLinkHandler(), so the list
 * always shows what the desktop reports afterwards.
 */
#include "app/desktop/FeedReaderChooser.h"

#include "app/core/FeedReaderList.h"
#include "platform/MainThread.h"
#include "platform/ThreadRegistry.h"

#include <QFileDialog>
#include <QHash>
#include <QIcon>

namespace tavik {

namespace {

// The item data of "Select...".
const QString SelectItem = QStringLiteral("-1");

} // namespace

FeedReaderChooser::FeedReaderChooser(std::shared_ptr<DefaultReader> reader, QWidget *parent)
    : QComboBox(parent)
    , m_reader(std::move(reader))
{
    setObjectName(QStringLiteral("linksHandler"));
    connect(this, &QComboBox::activated, this, &FeedReaderChooser::selectDefaultLinksHandler);
}

void FeedReaderChooser::refreshLinkHandler()
{
    // Copied so the worker keeps the reader alive even if the chooser is destroyed first.
    const std::shared_ptr<DefaultReader> reader = m_reader;
    QPointer<FeedReaderChooser> self(this);
    ThreadRegistry::instance().startWorker(QStringLiteral("refreshLinkHandler"), [reader, self] {
        // Without a reader the current default is empty, and fill() treats it as not named.
        const QString current = reader ? reader->currentDefault() : QString();
        const QList<DefaultReader::Application> readers = DefaultReader::feedReaders();
        MainThread::post([self, current, readers] {
            if (self)
                self->fill(current, readers);
        });
    });
}

void FeedReaderChooser::fill(const QString &currentDefault,
                             const QList<DefaultReader::Application> &readers)
{
    // byId resolves ids to entries, while ids keeps the order the desktop listed them in. The
    // program's own entry goes only into byId, so it can always be resolved.
    QHash<QString, DefaultReader::Application> byId;
    QStringList ids;
    for (const DefaultReader::Application &reader : readers) {
        byId.insert(reader.id, reader);
        ids.append(reader.id);
    }
    const DefaultReader::Application own = DefaultReader::ownApplication();
    byId.insert(own.id, own);
    // A default no folder offers (or an unsafe one) is not named: we start
    // from our own entry.
    const QString current = byId.contains(currentDefault) ? currentDefault : QString();
    const QStringList order = FeedReaderList::readerOrder(current, ids, own.id);
    clear();
    for (qsizetype i = 0; i < order.size(); ++i) {
        const DefaultReader::Application &reader = byId[order.at(i)];
        addItem(QIcon::fromTheme(reader.icon), reader.name, reader.id);
        // A separator follows only the first entry, which sets it apart from the others.
        if (i == 0)
            insertSeparator(count());
    }
    // A second separator sets "Select..." apart from the readers.
    insertSeparator(count());
    addItem(tr("Select..."), SelectItem);
    // Always selects the first entry of the order, so the shown choice is reset after each fill,
    // including after a cancelled "Select...".
    setCurrentIndex(0);
    emit refreshed();
}

void FeedReaderChooser::selectDefaultLinksHandler(int index)
{
    const QString id = itemData(index).toString();
    if (id == SelectItem) {
        handleLinkSelector();
        return;
    }
    // An item without a string id is ignored, so nothing is set.
    if (!id.isEmpty())
        setDefaultLinksHandler(id);
}

void FeedReaderChooser::handleLinkSelector()
{
    // Only one panel at a time. m_panel becomes null once the panel closes and deletes itself
    // (WA_DeleteOnClose).
    if (m_panel)
        return;
    // The panel starts in the first applications folder, or in the dialog's default folder when
    // there is none.
    const QStringList folders = DefaultReader::applicationFolders();
    auto *panel = new QFileDialog(window(), tr("Select..."),
                                  folders.isEmpty() ? QString() : folders.constFirst(),
                                  tr("Applications (*.desktop)"));
    panel->setObjectName(QStringLiteral("linkSelector"));
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // finished fires on both accept and reject. In either case, without an id the list is
    // refilled, so the combo box leaves the "Select..." item it was left on.
    connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
        const QStringList files = panel->selectedFiles();
        // Only an entry of the applications folders has an id to hand over.
        const QString id = result == QDialog::Accepted && !files.isEmpty()
            ? DefaultReader::desktopIdForPath(files.constFirst())
            : QString();
        if (!id.isEmpty())
            setDefaultLinksHandler(id);
        else
            refreshLinkHandler();
    });
    m_panel = panel;
    panel->open();
}

void FeedReaderChooser::setDefaultLinksHandler(const QString &id)
{
    const std::shared_ptr<DefaultReader> reader = m_reader;
    QPointer<FeedReaderChooser> self(this);
    // The refresh posted after setDefaultReader shows what the desktop now reports, not just the
    // id that was asked for.
    ThreadRegistry::instance().startWorker(QStringLiteral("setDefaultLinksHandler"),
                                           [reader, self, id] {
                                               if (reader)
                                                   reader->setDefaultReader(id);
                                               MainThread::post([self] {
                                                   if (self)
                                                       self->refreshLinkHandler();
                                               });
                                           });
}

} // namespace tavik
