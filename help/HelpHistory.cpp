/*
 * Steps one index through two parallel lists of files and titles in which higher means older, so
 * back raises it, next lowers it, and each step then recomputes both flags.
 */
#include "help/HelpHistory.h"

#include <algorithm>

void HelpHistory::insert(const QString& file, const QString& title)
{
    const int at = std::clamp(num_, 0, count());
    // With entries C, B, A and num_ at 1, inserting D gives C, D, B, A.
    files_.insert(at, file);
    titles_.insert(at, title);
    num_ = at;
}

void HelpHistory::updateFlags()
{
    const int u = count();
    next_ = u > 1 && num_ != 0;
    back_ = num_ < u - 1;
}

QString HelpHistory::back()
{
    if (!back_)
        return QString();
    const int u = count();
    if (u == 0) {
        back_ = next_ = false;
        return QString();
    }
    if (num_ < u - 1)
        ++num_;
    num_ = std::min(num_, u - 1);
    updateFlags();
    return files_[num_];
}

QString HelpHistory::next()
{
    if (!next_)
        return QString();
    const int u = count();
    if (u == 0) {
        back_ = next_ = false;
        return QString();
    }
    if (num_ > 0)
        --num_;
    num_ = std::min(num_, u - 1);
    updateFlags();
    return files_[num_];
}
