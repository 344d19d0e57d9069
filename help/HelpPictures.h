#pragma once

#include <QPixmap>
#include <QString>
#include <memory>

// One picture of the help window, fetched from the application's resources by its file
// name on first use and shared afterwards. A missing picture is asked for again next time.
class HelpPicture {
public:
    explicit HelpPicture(const QString& fileName) : fileName_(fileName) {}
    HelpPicture(const HelpPicture&) = delete;
    HelpPicture& operator=(const HelpPicture&) = delete;

    // The shared picture, or nullptr when the resources lack it.
    QPixmap* get();
    // How often the resources were asked (for the tests of the cache).
    int lookups() const { return lookups_; }

    // Where the help pictures live among the resources.
    static QString resourcePath(const QString& fileName);

private:
    QString fileName_;
    std::unique_ptr<QPixmap> picture_;
    int lookups_ = 0;
};

// The 29 pictures, each named after its resource file without ".bmp".
QPixmap* docwhite();
QPixmap* grabber();
QPixmap* bookblueopen();
QPixmap* bookblue();
QPixmap* navhome();
QPixmap* contentsmask();
QPixmap* navhomemask();
QPixmap* navsearchmask();
QPixmap* navsearch();
QPixmap* navindexmask();
QPixmap* navindex();
QPixmap* navfind();
QPixmap* navhistorymask();
QPixmap* navnextmask();
QPixmap* navbackmask();
QPixmap* navback();
QPixmap* navnext();
QPixmap* navbackcr();
QPixmap* navnextcr();
QPixmap* navhistory();
QPixmap* navhistorycr();
QPixmap* navlstexp();
QPixmap* navlstcoll();
QPixmap* navlstup();
QPixmap* navlstdown();
QPixmap* navtssmall();
QPixmap* navtslarge();
QPixmap* navprintmask();
QPixmap* navprint();
