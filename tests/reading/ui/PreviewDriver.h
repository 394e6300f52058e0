#pragma once

#include "reading/ui/PreviewWebview.h"
#include "tests/common/TestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <functional>
#include <memory>
#include <optional>

namespace tavik::test {

// Drives an article view the way a user and the program would: loads a page
// and waits for it, reads the page through the program's own script world
// (feed scripts are off; ours are not), and clicks on elements.
class PreviewDriver
{
public:
    explicit PreviewDriver(PreviewWebview &view)
        : m_view(view)
    { }

    // Runs `load` and waits until the page it started has loaded. A load
    // that ends aborted is loaded again by the view, so only a successful
    // finish counts.
    bool loadAndWait(const std::function<void()> &load)
    {
        QSignalSpy finished(m_view.page(), &QWebEnginePage::loadFinished);
        load();
        return spinUntil([&] {
            for (const QList<QVariant> &signal : std::as_const(finished)) {
                if (signal.at(0).toBool())
                    return true;
            }
            return false;
        });
    }

    QVariant evaluate(const QString &script)
    {
        // The answer may come after the wait gave up: it lands in what the
        // callback itself keeps.
        const auto answer = std::make_shared<std::optional<QVariant>>();
        m_view.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                     [answer](const QVariant &value) { *answer = value; });
        spinUntil([&] { return answer->has_value(); });
        return answer->value_or(QVariant());
    }

    QString html()
    {
        const auto answer = std::make_shared<std::optional<QString>>();
        m_view.page()->toHtml([answer](const QString &text) { *answer = text; });
        spinUntil([&] { return answer->has_value(); });
        return answer->value_or(QString());
    }

    // Whether the image with this id has loaded pixels.
    bool imageShows(const QString &id)
    {
        return evaluate(QStringLiteral("(function(){ const i = document.getElementById('%1');"
                                       " return !!i && i.complete && i.naturalWidth > 0; })()")
                            .arg(id))
            .toBool();
    }

    // Clicks the middle of the element with this id, as the user would.
    bool click(const QString &id)
    {
        const QVariantList centre
            = evaluate(QStringLiteral("(function(){ const e = document.getElementById('%1');"
                                      " if (!e) return []; const r = e.getBoundingClientRect();"
                                      " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                           .arg(id))
                  .toList();
        if (centre.size() != 2)
            return false;
        const double zoom = m_view.page()->zoomFactor();
        const QPoint point(int(centre.at(0).toDouble() * zoom),
                           int(centre.at(1).toDouble() * zoom));
        QWidget *target = m_view.focusProxy() ? m_view.focusProxy() : &m_view;
        QTest::mouseMove(target, point);
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, point);
        return true;
    }

private:
    PreviewWebview &m_view;
};

} // namespace tavik::test
