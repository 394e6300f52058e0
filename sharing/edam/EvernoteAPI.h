#pragma once

#include <QString>

namespace tavik {

// The send-to dispatch's view of the note service: EvernoteLinker's answers.
class EvernoteAPI
{
public:
    bool saveURL(const QString &url, const QString &title, const QString &description,
                 const QString &username, const QString &password) const;
    bool validateAccount(const QString &username, const QString &password) const;
};

} // namespace tavik
