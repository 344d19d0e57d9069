/*
 * Each picture function holds one lazily loaded pixmap. The first successful call registers the
 * linked-in resources, loads the bitmap and keeps it; later calls return that same pointer without
 * touching the resources.
 */
#include "help/HelpPictures.h"

// The resources live in a static library; naming them keeps the linker from dropping them.
static void initHelpPictures() { Q_INIT_RESOURCE(HelpPictures); }

QString HelpPicture::resourcePath(const QString& fileName) { return QStringLiteral(":/help/") + fileName; }

QPixmap* HelpPicture::get()
{
    // Once loaded, the pixmap is not replaced, so callers may hold the pointer but must not delete
    // it.
    if (picture_)
        return picture_.get();
    ++lookups_;
    initHelpPictures();
    QPixmap found(resourcePath(fileName_));
    // A null pixmap is not kept, so a failed load returns nullptr instead of a pointer to an empty
    // picture.
    if (!found.isNull())
        picture_ = std::make_unique<QPixmap>(found);
    return picture_.get();
}

// The name serves as function name and file name alike: docwhite loads ":/help/docwhite.bmp". A
// new entry also needs its declaration in the header.
#define ZARNO_HELP_PICTURE(name)                               \
    QPixmap* name()                                            \
    {                                                          \
        /* Heap-held: no picture may outlive the application. */ \
        static HelpPicture* picture = new HelpPicture(QStringLiteral(#name ".bmp")); \
        return picture->get();                                 \
    }

ZARNO_HELP_PICTURE(docwhite)
ZARNO_HELP_PICTURE(grabber)
ZARNO_HELP_PICTURE(bookblueopen)
ZARNO_HELP_PICTURE(bookblue)
ZARNO_HELP_PICTURE(navhome)
ZARNO_HELP_PICTURE(contentsmask)
ZARNO_HELP_PICTURE(navhomemask)
ZARNO_HELP_PICTURE(navsearchmask)
ZARNO_HELP_PICTURE(navsearch)
ZARNO_HELP_PICTURE(navindexmask)
ZARNO_HELP_PICTURE(navindex)
ZARNO_HELP_PICTURE(navfind)
ZARNO_HELP_PICTURE(navhistorymask)
ZARNO_HELP_PICTURE(navnextmask)
ZARNO_HELP_PICTURE(navbackmask)
ZARNO_HELP_PICTURE(navback)
ZARNO_HELP_PICTURE(navnext)
ZARNO_HELP_PICTURE(navbackcr)
ZARNO_HELP_PICTURE(navnextcr)
ZARNO_HELP_PICTURE(navhistory)
ZARNO_HELP_PICTURE(navhistorycr)
ZARNO_HELP_PICTURE(navlstexp)
ZARNO_HELP_PICTURE(navlstcoll)
ZARNO_HELP_PICTURE(navlstup)
ZARNO_HELP_PICTURE(navlstdown)
ZARNO_HELP_PICTURE(navtssmall)
ZARNO_HELP_PICTURE(navtslarge)
ZARNO_HELP_PICTURE(navprintmask)
ZARNO_HELP_PICTURE(navprint)
