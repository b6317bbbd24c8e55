/*
 * Converts between the date texts on the time page, the device's exchange file and the time
 * record's values, and maps the device's mode and zone numbers to list entries. DateTimeText and
 * PcTimeText write texts that ParseTimeText reads back, one with two spaces between date and time,
 * the other with one. Unusable input gives an empty text, an empty optional or entry 0, so the
 * caller decides what to show. The functions keep no state between calls.
 */
#include "corvane/devsettings/time_text.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "corvane/devsettings/device_text.h"

namespace corvane::devsettings {

// The position is the value: the time page fills its list in this order and sends the chosen index
// as the record's area. Inserting or moving a key would make the device take another zone. The odd
// spellings are part of the lookup keys.
const std::array<std::string_view, kTimeZoneCount> kTimeZoneKeys = {
    "TimeSetDlg.TimezoneKeepcurrentsettingSpan",
    "TimeSetDlg.TimezoneInternationalDateLineWestSpan",
    "TimeSetDlg.TimezoneMidwayIslandSamoaSpan",
    "TimeSetDlg.TimezoneHawaiiSpan",
    "TimeSetDlg.TimezoneAlaskaSpan",
    "TimeSetDlg.TimezonePacificTimeUSCanadaTijuanaSpan",
    "TimeSetDlg.TimezoneMountainTimeUSCanadaSpan",
    "TimeSetDlg.TimezoneChihuahuaLaPazMazatlanSpan",
    "TimeSetDlg.TimezoneArizonaSpan",
    "TimeSetDlg.TimezoneSaskatchewanSpan",
    "TimeSetDlg.TimezoneGuaddlajaraMexicoCityMonterreySpan",
    "TimeSetDlg.TimezoneCentralTimeUSCanadaSpan",
    "TimeSetDlg.TimezoneCentralAmericaSpan",
    "TimeSetDlg.TimezoneIndianaEastSpan",
    "TimeSetDlg.TimezoneEasternTimeUSCanadaSpan",
    "TimeSetDlg.TimezoneBogotaLimaQuitoSpan",
    "TimeSetDlg.TimezoneSantiagoSpan",
    "TimeSetDlg.TimezoneCaracasLaPazSpan",
    "TimeSetDlg.TimezoneAtlanticTimeCanadaSpan",
    "TimeSetDlg.TimezoneNenfoundLandSpan",
    "TimeSetDlg.TimezoneGreenlandSpan",
    "TimeSetDlg.TimezoneBuenosAiresGeorgentownSpan",
    "TimeSetDlg.TimezoneBrasiliaSpan",
    "TimeSetDlg.TimezoneMidAtlanticSpan",
    "TimeSetDlg.TimezoneCapeVerdeIsSpan",
    "TimeSetDlg.TimezoneAzoresSpan",
    "TimeSetDlg.TimezoneGreenwichMeanTimeDublinEdinburghLisbonLondonSpan",
    "TimeSetDlg.TimezoneCasablancamonroviaSpan",
    "TimeSetDlg.TimezoneAmsterdamBerlinBernRomeStockholmViennaSpan",
    "TimeSetDlg.TimezoneBelgradeBratislavaBudapestLjubljanaPragueSpan",
    "TimeSetDlg.TimezoneBrusselsCopenhagenMadridParisSpan",
    "TimeSetDlg.TimezoneSarajevoSkopjeWarsawZagrebSpan",
    "TimeSetDlg.TimezoneWestCentralAfricaSpan",
    "TimeSetDlg.TimezonehensIstanbulMinskSpan",
    "TimeSetDlg.TimezoneBucharestSpan",
    "TimeSetDlg.TimezoneCairoSpan",
    "TimeSetDlg.TimezonerarePretoriaSpan",
    "TimeSetDlg.TimezoneHelsinkiKyivRigaSofiaTallinnVilniusSpan",
    "TimeSetDlg.TimezoneJerusalemSpan",
    "TimeSetDlg.TimezoneBaghdadSpan",
    "TimeSetDlg.TimezoneKuwaitRiyadhSpan",
    "TimeSetDlg.TimezoneMoscowStPetersburgVolgogradSpan",
    "TimeSetDlg.TimezoneNairobiSpan",
    "TimeSetDlg.TimezoneTehranSpan",
    "TimeSetDlg.TimezoneAbuDhabiMuscatSpan",
    "TimeSetDlg.TimezoneBakuTbilisiYerevanSpan",
    "TimeSetDlg.TimezoneKabulSpan",
    "TimeSetDlg.TimezoneEkaterinburgSpan",
    "TimeSetDlg.TimezoneIslamabadKarachiTashkentSpan",
    "TimeSetDlg.TimezoneChennaiKolkataMumbaiNewDelhiSpan",
    "TimeSetDlg.TimezoneKathmanduSpan",
    "TimeSetDlg.TimezoneAlmatyNovosibirskSpan",
    "TimeSetDlg.TimezoneAstanaDhakaSpan",
    "TimeSetDlg.TimezoneSriJayawardenepuraSpan",
    "TimeSetDlg.TimezoneRangoonSpan",
    "TimeSetDlg.TimezoneBangkokHanoiJakartaSpan",
    "TimeSetDlg.TimezoneKrasnoyarskSpan",
    "TimeSetDlg.TimezoneBeijingChongqingHongKongUrumqiSpan",
    "TimeSetDlg.TimezoneIrkutskUlaanBataarSpan",
    "TimeSetDlg.TimezoneKualaLumpurSingaporeSpan",
    "TimeSetDlg.TimezonePerthSpan",
    "TimeSetDlg.TimezoneTaipeiSpan",
    "TimeSetDlg.TimezoneOsakaSapporoTokyoSpan",
    "TimeSetDlg.TimezoneSeoulSpan",
    "TimeSetDlg.TimezoneYakutskSpan",
    "TimeSetDlg.TimezoneAdelaideSpan",
    "TimeSetDlg.TimezoneBrisbaneSpan",
    "TimeSetDlg.TimezoneCanberraMelbourneSydneySpan",
    "TimeSetDlg.TimezoneGuamPortMoresbySpan",
    "TimeSetDlg.TimezoneHobartSpan",
    "TimeSetDlg.TimezoneVladivostokSpan",
    "TimeSetDlg.TimezoneMagadanSolomonIsNewSpan",
    "TimeSetDlg.TimezoneAucklandWellingtonSpan",
    "TimeSetDlg.TimezoneFijiKamchatkaMarshallIsSpan",
    "TimeSetDlg.TimezoneNukualofaSpan",
};

namespace {

// Same order as the parts of DateTimeText and the numbers in ParseTimeText: year first, second
// last.
constexpr std::string_view kTimeKeys[] = {"year", "mon", "mday", "hour", "min", "sec"};
constexpr int kTimeParts = 6;

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12, since it indexes the table; ParseTimeText checks it before calling.
int DaysIn(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

// Pads single digits: 2024, 3, 5, 9, 7, 0 becomes "2024-03-05  09:07:00". A part that is empty or
// not a number is passed on as it stands, so the text shows the gap and ParseTimeText later
// refuses it. The year is never padded.
std::string DateTimeText(const std::array<std::string, 6>& parts) {
    auto two_digits = [](const std::string& v) {
        const bool number = !v.empty() && std::all_of(v.begin(), v.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
        return number && v.size() < 2 ? "0" + v : v;
    };
    return parts[0] + "-" + two_digits(parts[1]) + "-" + two_digits(parts[2]) + "  " +
           two_digits(parts[3]) + ":" + two_digits(parts[4]) + ":" + two_digits(parts[5]);
}

std::string DeviceTimeText(const platform::ini::IniDocument& doc, std::string_view section) {
    std::array<std::string, kTimeParts> v;
    for (int i = 0; i < kTimeParts; ++i)
        v[static_cast<size_t>(i)] = doc.get(section, kTimeKeys[i]).value_or("");
    return DateTimeText(v);
}

std::string PcTimeText(std::time_t when) {
    // localtime_r fills this local struct, where localtime would use a buffer shared by the whole
    // process.
    std::tm local{};
    if (!localtime_r(&when, &local)) return {};
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) return {};
    return text;
}

// Splits the text into six numbers and accepts only a real date and time. Which separator stands
// where is not checked, so "2024 3 5 9 7 0" reads the same as "2024-03-05 09:07:00".
std::optional<DeviceDateTime> ParseTimeText(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // Each "-", each ":" and each run of spaces ends a part; an empty part
    // (two separators in a row) is refused below rather than read as 0.
    std::vector<std::string_view> parts;
    size_t begin = 0;
    // The loop runs one step past the end so that the last part, which no separator follows, is
    // stored too.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '-' && text[i] != ':' && text[i] != ' ') continue;
        parts.push_back(text.substr(begin, i - begin));
        // Skips the rest of a run of spaces, so the two spaces written by DateTimeText end one
        // part. Without this they would add an empty seventh part.
        if (i < text.size() && text[i] == ' ')
            while (i + 1 < text.size() && text[i + 1] == ' ')
                ++i;
        begin = i + 1;
    }
    if (parts.size() != kTimeParts) return std::nullopt;
    int v[kTimeParts];
    for (int k = 0; k < kTimeParts; ++k) {
        const std::string_view p = parts[static_cast<size_t>(k)];
        // Four digits at most keep every number well inside an int.
        if (p.empty() || p.size() > 4) return std::nullopt;
        const auto [ptr, ec] = std::from_chars(p.data(), p.data() + p.size(), v[k]);
        // The end pointer must reach the end of the part, otherwise "12a" would pass as 12.
        if (ec != std::errc() || ptr != p.data() + p.size()) return std::nullopt;
    }
    if (v[0] < kMinYear || v[0] > kMaxYear || v[1] < 1 || v[1] > 12) return std::nullopt;
    // Needs the month check above. 29 February passes for 2024 and is refused for 2023.
    if (v[2] < 1 || v[2] > DaysIn(v[0], v[1])) return std::nullopt;
    // No lower bounds are needed: "-" is a separator, so no part can be negative.
    if (v[3] > 23 || v[4] > 59 || v[5] > 59) return std::nullopt;
    return DeviceDateTime{static_cast<uint16_t>(v[0]), static_cast<uint8_t>(v[1]),
                          static_cast<uint8_t>(v[2]),  static_cast<uint8_t>(v[3]),
                          static_cast<uint8_t>(v[4]),  static_cast<uint8_t>(v[5])};
}

// Takes what stands between the first "(" and the first ")": "(GMT+08:00) Beijing" gives
// "GMT+08:00". A zone text without such a pair gives an empty text, which is sent as an empty
// field.
std::string GmtOffsetText(std::string_view zone_text) {
    const size_t open = zone_text.find('(');
    const size_t close = zone_text.find(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return {};
    return CutUtf8(zone_text.substr(open + 1, close - open - 1), kTimeNameTextMax);
}

// Two codes lead to each entry: 0 and 2 to by hand, 1 and 4 to the server. Other codes give
// nothing, and the page picks the entry itself.
std::optional<int> TimeModeEntry(int32_t mode) {
    switch (mode) {
        case 0:
        case kTimeModeByHand:
            return 0;
        case 1:
        case kTimeModeServer:
            return 1;
        default:
            return std::nullopt;
    }
}

int TimeZoneEntry(int32_t area) {
    // Entry 0 also stands for a zone number outside the list, so the result is always a valid
    // index.
    return area >= 0 && area < kTimeZoneCount ? area : 0;
}

bool ServerLooksGarbled(std::string_view server) {
    int score = 0;
    for (const char c : server) {
        // Bytes of non-ASCII text are negative where char is signed; without the cast they would
        // not count as above 'z'.
        const auto b = static_cast<unsigned char>(c);
        if (b > 'z' || c == '?') ++score;
        if (c == '.') --score;
    }
    return score > 0;
}

}  // namespace corvane::devsettings
