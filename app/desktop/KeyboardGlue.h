#pragma once

#include "app/core/KeyMap.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QKeyEvent;
class QWebEngineView;
class QWidget;

namespace tavik {

// A Qt key press as the keyboard map reads it: the key's character (arrows
// and Return as the map names them) and the modifier masks.
struct KeyPress
{
    char16_t character = 0;
    quint32 flags = 0;

    friend bool operator==(const KeyPress &, const KeyPress &) = default;
};
std::optional<KeyPress> keyPressFor(int key, Qt::KeyboardModifiers modifiers, const QString &text);
std::optional<KeyPress> keyPressFor(const QKeyEvent &event);

// How far a web view is scrolled, in CSS pixels whatever its zoom: the top
// and height of what it shows and the document's height.
KeyMap::Context previewScrollState(const QWebEngineView &view);

// Carries out the keyboard map's decisions for the views that consult it.
class KeyboardGlue : public QObject
{
    Q_OBJECT

public:
    struct Ports
    {
        std::function<bool()> sidebarHasFocus;
        // The preview's scroll state; previewHasDocument false without a page.
        std::function<KeyMap::Context()> previewState;
        // What carries out each action the map decides on; a key whose
        // action has no entry here is not taken and goes on to the view.
        QHash<KeyMap::Action, std::function<void()>> actions;
    };

    explicit KeyboardGlue(Ports ports, QObject *parent = nullptr);

    // True when the map handled the key.
    bool handleKeyDown(const QKeyEvent &event);
    // `event` is the key event the press came from, none for the preview's
    // own page commands; the verbose log names it.
    bool handleKeyDown(KeyPress press, const QKeyEvent *event = nullptr);
    // Consults the map for key presses that reach `widget` (never for text
    // fields inside it).
    void watch(QWidget *widget);
    // A web view takes its keys in its focus proxy, made (and remade) along
    // with its page: the filter follows it. Page Down and Page Up there are
    // Space and Shift+Space.
    void watchWebView(QWebEngineView *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchFocusProxy(QWebEngineView *view);

    Ports m_ports;
    QList<QPointer<QWebEngineView>> m_webViews;
    QList<QPointer<QWidget>> m_webProxies;
};

} // namespace tavik
