// A line edit drawn with the panel copied from the cache looks exactly as the plain
// Windows style draws it, whatever changed since the panel was cached.
#include "platform/widgets/ClassicStyle.h"

#include <QImage>
#include <QLineEdit>
#include <QStyleFactory>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Look {
    const char* name;
    QSize size;
    QColor text;
    QColor base;
    bool readOnly;
    bool enabled;
};

// The status field's own changes come one after another on one widget: its text colour
// turning red and back, then a new size, base and state.
const Look kLooks[] = {
    {"status field", {393, 21}, Qt::green, Qt::white, true, true},
    {"status field in red", {393, 21}, Qt::red, Qt::white, true, true},
    {"back to green", {393, 21}, Qt::green, Qt::white, true, true},
    {"wider", {500, 21}, Qt::green, Qt::white, true, true},
    {"another base", {500, 21}, Qt::green, Qt::yellow, true, true},
    {"editable", {500, 21}, Qt::green, Qt::yellow, false, true},
    {"disabled", {500, 21}, Qt::green, Qt::yellow, false, false},
    {"tiny", {3, 3}, Qt::black, Qt::white, false, true},
};

QImage drawn(QLineEdit& edit, const Look& look)
{
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Text, look.text);
    palette.setColor(QPalette::Base, look.base);
    edit.setPalette(palette);
    edit.setReadOnly(look.readOnly);
    edit.setEnabled(look.enabled);
    edit.resize(look.size);
    return edit.grab().toImage();
}

TEST(ClassicStyle, DrawsEveryLineEditAsTheWindowsStyleDoes)
{
    const std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    ClassicStyle classic;
    QLineEdit plain(QStringLiteral("No Error Detected"));
    QLineEdit cached(plain.text());
    plain.setStyle(windows.get());
    cached.setStyle(&classic);
    for (const Look& look : kLooks) {
        const QImage expected = drawn(plain, look);
        EXPECT_EQ(drawn(cached, look), expected) << look.name << ", drawn first";
        EXPECT_EQ(drawn(cached, look), expected) << look.name << ", copied";
    }
}

}  // namespace
