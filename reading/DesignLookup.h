#pragma once

#include <QString>

namespace tavik {

// Finds the article design (a "<name>.taviktmpl" folder holding
// "template.html" and "style.css") the user chose: first among the user's
// designs (the data folder's "Templates"), then among the bundled ones, then
// the bundled default design.
class DesignLookup
{
public:
    static constexpr const char *DefaultDesignName = "Tavik Default.taviktmpl";

    struct Design
    {
        // The design's folder; empty when not even the default was found.
        QString directory;
        // Its "template.html" and "style.css".
        QString templatePath;
        QString stylesheetPath;
    };

    // The user's designs folder and the bundled one (a resource folder).
    static QString userTemplatesFolder();
    static QString bundledTemplatesFolder();

    // A design counts as present when its "template.html" exists. A name that
    // is not a plain folder name (empty, holding "/", "." or "..") is present
    // nowhere.
    static Design find(const QString &templateName);
    // The default name when "templateName" is unset.
    static Design findFromDefaults();

    // The template's text, decoded by its byte-order mark or its meta
    // charset, else as UTF-8; null when it cannot be read.
    static QString readTemplate(const QString &templatePath);
};

} // namespace tavik
