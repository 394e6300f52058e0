#include "app/desktop/KeyboardGlue.h"

#include "app/window/WindowLogLevel.h"
#include "support/logging/DDLog.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace tavik {

namespace {

std::atomic<int> &ddLogLevel = WindowLogLevel::level();

quint32 flagsFor(Qt::KeyboardModifiers modifiers)
{
    quint32 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= KeyMap::ShiftMask;
    if (modifiers & Qt::ControlModifier)
        flags |= KeyMap::ControlMask;
    if (modifiers & Qt::AltModifier)
        flags |= KeyMap::AltMask;
    if (modifiers & Qt::MetaModifier)
        flags |= KeyMap::MetaMask;
    return flags;
}

bool isTextEntry(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
        || qobject_cast<const QPlainTextEdit *>(widget)
        || qobject_cast<const QAbstractSpinBox *>(widget);
}

QString describe(const QKeyEvent *event)
{
    if (!event)
        return QStringLiteral("(null)");
    return QStringLiteral("QKeyEvent(key 0x%1, modifiers 0x%2, text \"%3\")")
        .arg(event->key(), 0, 16)
        .arg(event->modifiers().toInt(), 0, 16)
        .arg(event->text());
}

} // namespace

std::optional<KeyPress> keyPressFor(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    const quint32 flags = flagsFor(modifiers);
    switch (key) {
    case Qt::Key_Right:
        return KeyPress { KeyMap::RightArrow, flags };
    case Qt::Key_Left:
        return KeyPress { KeyMap::LeftArrow, flags };
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeyPress { KeyMap::Return, flags };
    case Qt::Key_Space:
        return KeyPress { KeyMap::Space, flags };
    default:
        break;
    }
    // With Control held the text is a control character; the key names the letter.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const char16_t upper = char16_t(u'A' + (key - Qt::Key_A));
        if (!text.isEmpty() && text.at(0).isLetter())
            return KeyPress { text.at(0).unicode(), flags };
        return KeyPress { (modifiers & Qt::ShiftModifier) ? upper : char16_t(upper + 0x20), flags };
    }
    if (text.isEmpty() || !text.at(0).isPrint())
        return std::nullopt;
    return KeyPress { text.at(0).unicode(), flags };
}

std::optional<KeyPress> keyPressFor(const QKeyEvent &event)
{
    return keyPressFor(event.key(), event.modifiers(), event.text());
}

KeyMap::Context previewScrollState(const QWebEngineView &view)
{
    KeyMap::Context context;
    const QWebEnginePage *page = view.page();
    const qreal zoom = page && page->zoomFactor() > 0 ? page->zoomFactor() : 1.0;
    context.previewHasDocument = page && page->contentsSize().height() > 0;
    if (!context.previewHasDocument)
        return context;
    // The page reports its scroll position and size in CSS pixels already;
    // the view's height is in device-independent pixels, shrunk by the zoom.
    context.visibleTop = page->scrollPosition().y();
    context.visibleHeight = view.height() / zoom;
    context.documentHeight = page->contentsSize().height();
    return context;
}

KeyboardGlue::KeyboardGlue(Ports ports, QObject *parent)
    : QObject(parent)
    , m_ports(std::move(ports))
{ }

bool KeyboardGlue::handleKeyDown(const QKeyEvent &event)
{
    const std::optional<KeyPress> press = keyPressFor(event);
    return press && handleKeyDown(*press, &event);
}

bool KeyboardGlue::handleKeyDown(KeyPress press, const QKeyEvent *event)
{
    DDLogVerbose(QStringLiteral("keydown: %1 %2 %3 %4")
                     .arg(QChar(press.character))
                     .arg(int(press.character))
                     .arg(press.flags)
                     .arg(describe(event)));
    KeyMap::Context context = m_ports.previewState ? m_ports.previewState() : KeyMap::Context {};
    context.sidebarHasFocus = m_ports.sidebarHasFocus && m_ports.sidebarHasFocus();
    const KeyMap::Decision decision = KeyMap::handleKeyDown(press.character, press.flags, context);
    if (!decision.handled)
        return false;
    if (decision.action == KeyMap::Action::None)
        return true;
    const auto action = m_ports.actions.constFind(decision.action);
    if (action == m_ports.actions.constEnd() || !*action)
        return false;
    (*action)();
    return true;
}

void KeyboardGlue::watch(QWidget *widget)
{
    widget->installEventFilter(this);
}

void KeyboardGlue::watchWebView(QWebEngineView *view)
{
    m_webViews.append(view);
    view->installEventFilter(this);
    watchFocusProxy(view);
}

void KeyboardGlue::watchFocusProxy(QWebEngineView *view)
{
    QWidget *proxy = view->focusProxy();
    if (!proxy)
        return;
    // Installing again only moves the filter to the front.
    proxy->installEventFilter(this);
    if (!m_webProxies.contains(proxy))
        m_webProxies.append(proxy);
}

bool KeyboardGlue::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
        for (const QPointer<QWebEngineView> &view : std::as_const(m_webViews)) {
            if (view == watched)
                watchFocusProxy(view);
        }
        return QObject::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress || isTextEntry(QApplication::focusWidget()))
        return QObject::eventFilter(watched, event);
    const auto &key = *static_cast<QKeyEvent *>(event);
    const bool inWebView = m_webProxies.contains(qobject_cast<QWidget *>(watched));
    if (inWebView && (key.key() == Qt::Key_PageDown || key.key() == Qt::Key_PageUp)) {
        const quint32 flags = key.key() == Qt::Key_PageUp ? KeyMap::ShiftMask : 0;
        if (handleKeyDown(KeyPress { KeyMap::Space, flags }))
            return true;
    } else if (handleKeyDown(key)) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tavik
