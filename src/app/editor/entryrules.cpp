/*
 * Turns entry fields into dialog controls and back. MaskItems gives the items of the mask combo,
 * and MaskIndexFor picks the item for a prefix. PortFieldsFor chooses a port mode and field texts
 * for a stored range. ReadPorts, through ReadPortText, turns a mode and its texts back into a
 * range, or into a refusal with the text for a box. PortFieldsFor and ReadPorts mirror each other,
 * so a range opened in Greater or Less mode reads back as the same range.
 */
#include "editor/entryrules.h"

#include "model/aclentry.h"
#include "model/acltext.h"

QStringList PortModeNames()
{
    return {QStringLiteral("Any Port"), QStringLiteral("Port Equals"), QStringLiteral("Ports Greater"),
            QStringLiteral("Ports Less"), QStringLiteral("Port Range")};
}

const std::vector<MaskItem>& MaskItems()
{
    // Built once, on the first call. The two named items come first, so MaskIndexFor finds them
    // before the numbered items with the same prefix.
    static const std::vector<MaskItem> items = [] {
        std::vector<MaskItem> out;
        out.push_back({QStringLiteral("Any Address"), 0});
        out.push_back({QStringLiteral("Single IP"), 32});
        for (int n = 0; n <= 32; ++n) {
            const uint32_t mask = n == 0 ? 0 : ~uint32_t(0) << (32 - n);
            out.push_back({QStringLiteral("%1 (%2.%3.%4.%5)").arg(n).arg(mask >> 24).arg((mask >> 16) & 255)
                               .arg((mask >> 8) & 255).arg(mask & 255), n});
        }
        out.push_back({QStringLiteral("Class A"), 8});
        out.push_back({QStringLiteral("Class B"), 16});
        out.push_back({QStringLiteral("Class C"), 24});
        return out;
    }();
    return items;
}

int MaskIndexFor(int prefix)
{
    const auto& items = MaskItems();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].prefix == prefix) return int(i);
    // An unknown prefix falls back to item 0, "Any Address".
    return 0;
}

PortFields PortFieldsFor(uint32_t low, uint32_t high)
{
    const QString lowText = QString::fromStdString(PortText(low));
    const QString highText = QString::fromStdString(PortText(high));
    if (low == CP_MIN_PORT && high == CP_MAX_PORT) return {PortMode::Any, lowText, highText};
    if (low == high) return {PortMode::Equals, lowText, highText};
    // Less and Greater show the bound just outside the range: low at CP_MIN_PORT with high 1023
    // opens as Less with the text of 1024, which ReadPorts reads back as high 1023.
    if (low == CP_MIN_PORT) return {PortMode::Less, QString::fromStdString(PortText(high + 1)), highText};
    if (high == CP_MAX_PORT) return {PortMode::Greater, QString::fromStdString(PortText(low - 1)), highText};
    return {PortMode::Range, lowText, highText};
}

bool ReadPortText(const QString& text, uint32_t& port)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        port = 0;
        return true;
    }
    bool plain = true;
    QString digits;
    for (QChar c : trimmed) {
        // Only ASCII digits count as digits; any other character except a blank or "=" sends the
        // text to ParsePort as a service name. Blanks between digits are dropped, so "80 80" reads
        // as 8080.
        if (c.isDigit() && c.unicode() < 128) digits += c;
        else if (c != QLatin1Char(' ') && c != QLatin1Char('=')) plain = false;
    }
    if (plain) {
        if (digits.isEmpty()) {
            port = 0;
            return true;
        }
        bool ok = false;
        // More than nine digits is set to 70000 without converting, and the next check refuses
        // that value.
        const qulonglong value = digits.size() > 9 ? 70000 : digits.toULongLong(&ok);
        if (value > CP_MAX_PORT) return false;
        port = uint32_t(value);
        return true;
    }
    const QByteArray latin = trimmed.toLatin1();
    uint32_t value = 0;
    if (!ParsePort(latin.constData(), &value) || value > CP_MAX_PORT) return false;
    port = value;
    return true;
}

PortReading ReadPorts(PortMode mode, const QString& first, const QString& second, const QString& side)
{
    PortReading r;
    uint32_t a = 0, b = 0;
    const auto refuse = [&r](const QString& text, const QString& message) {
        r.ok = false;
        r.badText = text;
        r.message = message;
        return r;
    };
    const auto untranslatable = [&side](const QString& text, bool through) {
        return QStringLiteral("The %1 port field%2 holds \"%3\", which is no port. Type a number from 0 to 65535 or a "
                              "service name such as www.")
            .arg(side, through ? QStringLiteral(" after \"through\"") : QString(), text.trimmed());
    };
    // Any ignores both fields and keeps the default range of PortReading, 0 to 65535.
    if (mode == PortMode::Any) {
        r.ok = true;
        return r;
    }
    if (!ReadPortText(first, a)) return refuse(first, untranslatable(first, false));
    switch (mode) {
    case PortMode::Equals: r.low = r.high = a; break;
    case PortMode::Greater:
        // Greater than the maximum would leave an empty range, and Less than 0 would wrap below
        // zero, so both are refused.
        if (a >= CP_MAX_PORT)
            return refuse(first, QStringLiteral("No port is greater than 65535. Type a number from 0 to 65534 in the %1 "
                                                "port field.").arg(side));
        r.low = a + 1;
        r.high = CP_MAX_PORT;
        break;
    case PortMode::Less:
        if (a == 0)
            return refuse(first, QStringLiteral("No port is less than 0. Type a number from 1 to 65535 in the %1 port "
                                                "field.").arg(side));
        r.low = 0;
        r.high = a - 1;
        break;
    case PortMode::Range:
        if (!ReadPortText(second, b)) return refuse(second, untranslatable(second, true));
        // The two fields may come in either order: 90 through 80 gives 80 to 90.
        r.low = std::min(a, b);
        r.high = std::max(a, b);
        break;
    case PortMode::Any: break;
    }
    r.ok = true;
    return r;
}
