// The program's resources: string table, menus, help tables, bitmaps and icons,
// looked up by numeric id.
//
// WHERE RESOURCES LIVE
//
// Every window keeps its entries in files of its own, so adding a window never
// means editing a shared file:
//
//   resources/<window>.rc              strings, menus, help tables and sub-tables
//   resources/bitmaps/<id>.png         bitmap <id> (tool-bar pictures, picture controls)
//   resources/bitmaps/<id>-<words>.png the same, with a name for people ("15034-close-page.png")
//   resources/icons/<id>.png           icon <id> (frame icons); "-<words>" allowed as above
//
// resources/CMakeLists.txt picks all of them up by glob and compiles them into the
// program as Qt resources under ":/kelvoran/" (the .rc files keep their names at
// the top, pictures stay under bitmaps/ and icons/); the next build notices a
// new file. Ids are decimal numbers from 0 to 65535. Each kind of resource (string,
// menu, help table, help sub-table, bitmap, icon) has its own ids: a bitmap and a
// help sub-table may both be 15069. Within one kind an id may be defined once in
// the whole program; a second definition, in any file, is an error: it is listed
// in errors(), the first definition (in file-name order) stays in force, and the
// test of the program's resources fails on it.
//
// THE .rc FORMAT
//
// A UTF-8 text file read line by line. Blanks and tabs separate words and may
// indent lines freely; an empty line or a line whose first word starts with '#'
// is ignored. A text is written in double quotes and may hold any character but a
// line break; inside it \" is a quote, \\ a backslash, \n a line break and \t a
// tab. Texts are kept exactly as written, blanks included.
//
//   string <id> "<text>"                  one entry of the string table ("" allowed)
//
//   menu <id>                             a menu: its entries follow, in order,
//     item <id> "<text>" [<attribute>...]   a command; '~' marks the mnemonic letter
//     separator                             a separator line (always disabled)
//     submenu <id> "<text>" [<attribute>...]
//       ...                                 the submenu's entries, nested freely
//     end                                   closes the submenu
//   end                                   closes the menu
//
//     Item and submenu attributes:
//       syscommand   the item carries a system command (its id is the command,
//                    e.g. 32787 help index, 32788 extended help) rather than a
//                    command of the program
//       help         the item is a help item (it raises a help request)
//       disabled     the entry is shown greyed and cannot be chosen
//
//   helptable <id>                        a help table: one row per window, in order
//     <window id> <sub-table id> <extended help panel>
//   end                                   (a window id may appear more than once)
//
//   helpsubtable <id>                     a help sub-table: one row per child window
//     <child id> <panel>
//     <first id>..<last id> <panel>         every child id of the range
//   end
//
// Example:
//
//   # Main window
//   string 20003 "Change the Program Number"
//   menu 15070
//     submenu 15040 "~Help"
//       item 32787 "Help ~Index" syscommand
//       separator
//       item 15057 "~Product Information"
//     end
//   end
//   helptable 15068
//     15000 15069 1
//   end
//   helpsubtable 15069
//     15009..15020 116
//   end
//
// A malformed line is reported in errors() as "<file>:<line>: <what is wrong>"
// and skipped; the rest of the file is still read. A picture whose name has no id
// or whose bytes are not a readable picture is reported and skipped.
#pragma once

#include <QImage>
#include <QString>

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct ResourceMenuItem {
    enum Kind { command, submenu, separator };

    Kind kind = command;
    unsigned long id = 0; // 0 for a separator
    std::string text; // UTF-8, '~' before the mnemonic letter
    bool systemCommand = false; // attribute "syscommand"
    bool helpItem = false; // attribute "help"
    bool disabled = false; // attribute "disabled"; always true for a separator
    std::vector<ResourceMenuItem> items; // entries of a submenu, in order
};

struct ResourceMenu {
    unsigned long id = 0;
    std::vector<ResourceMenuItem> items;
};

struct ResourceHelpTableEntry {
    unsigned long windowId = 0;
    unsigned long subTableId = 0;
    unsigned long extendedHelpPanel = 0;
};

struct ResourceHelpSubTableEntry {
    unsigned long childId = 0;
    unsigned long panel = 0;
};

class ResourceLibrary {
public:
    ResourceLibrary() = default;

    // The resources compiled into the program (":/kelvoran"), read once on first
    // use; safe to call from any thread.
    static const ResourceLibrary& program();

    // Reads every *.rc file directly under a Qt resource or file-system folder
    // (in file-name order) and the pictures of its bitmaps/ and icons/ folders.
    static ResourceLibrary fromFolder(const QString& folder);

    // Adds the entries of one .rc text; sourceName names it in error messages.
    void addSource(std::string_view sourceName, std::string_view text);
    // Adds a picture file as bitmap or icon <id>.
    void addBitmap(unsigned long id, const QString& path);
    void addIcon(unsigned long id, const QString& path);

    // nullptr when the string table has no entry of that id; an entry may be "".
    const std::string* string(unsigned long id) const;
    // nullptr when no menu, help table or help sub-table has that id.
    const ResourceMenu* menu(unsigned long id) const;
    const std::vector<ResourceHelpTableEntry>* helpTable(unsigned long id) const;
    const std::vector<ResourceHelpSubTableEntry>* helpSubTable(unsigned long id) const;

    // The picture's resource path, empty when there is none of that id.
    QString bitmapPath(unsigned long id) const;
    QString iconPath(unsigned long id) const;
    // The decoded picture; a null image when there is none or it cannot be read.
    QImage bitmap(unsigned long id) const;
    QImage icon(unsigned long id) const;

    // Every problem met while reading, one line each; empty when all is well.
    const std::vector<std::string>& errors() const { return errors_; }

private:
    struct Origin {
        std::string source;
        unsigned long line = 0;
    };
    template <typename Map, typename Value>
    void define(Map& map, std::map<unsigned long, Origin>& origins, const char* kind, unsigned long id,
        Value&& value, const Origin& origin);
    void addPicture(std::map<unsigned long, QString>& map, std::map<unsigned long, Origin>& origins,
        const char* kind, unsigned long id, const QString& path);
    void error(const Origin& origin, const std::string& message);

    std::map<unsigned long, std::string> strings_;
    std::map<unsigned long, ResourceMenu> menus_;
    std::map<unsigned long, std::vector<ResourceHelpTableEntry>> helpTables_;
    std::map<unsigned long, std::vector<ResourceHelpSubTableEntry>> helpSubTables_;
    std::map<unsigned long, QString> bitmaps_;
    std::map<unsigned long, QString> icons_;

    std::map<unsigned long, Origin> stringOrigins_, menuOrigins_, helpTableOrigins_, helpSubTableOrigins_,
        bitmapOrigins_, iconOrigins_;
    std::vector<std::string> errors_;
};
