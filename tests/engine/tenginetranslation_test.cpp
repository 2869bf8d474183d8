/*
 * Tests how TEngineTranslation reads a sectioned table of "key = value" lines and translates
 * messages. Parse reads only the engine's own section and COMMON, and Translate replaces only a
 * message's first line when it matches a key exactly. Caption takes COMMON's "Error" value, or
 * "Error" when there is no table. Any other section header ends the reading, even a repeat of the
 * engine section's own name.
 */
#include "tenginetranslation.h"

#include <gtest/gtest.h>
#include <vector>

namespace {
// Each line tests one parser rule: comment lines, foreign sections, padding and quotes around
// values, lines with a marker prefix, empty values, and sections after the one that ends reading.
const char* kTable =
    "// comment line\n"
    "[Other]\n"
    "Player is not ready ! = ignored outside our sections\n"
    "[tdovuzavozi]\n"
    "  Player is not ready !  =  \"Le lecteur n'est pas pret !\"  \n"
    "$skipped = x\n"
    "&skipped = x\n"
    "*skipped = x\n"
    "^skipped = x\n"
    "Empty value =\n"
    "Decoding Channel is unavailable by any reasons. = Canal perdu.\n"
    "[COMMON]\n"
    "Error = Erreur\n"
    "[TDOVUZAVOZI]\n"
    "Failed to get buffer. = Pas de tampon.\n"
    "[Later]\n"
    "Can't initialize device = never read: the engine section ended the reading\n";
}

TEST(EngineTranslation, ReadsOnlyItsSectionsAndSkipsMarkedLines) {
    TEngineTranslation t;
    t.Parse(QString::fromUtf8(kTable));
    struct Case {
        const char* message;
        const char* expected;
    };
    const Case cases[] = {
        {"Player is not ready !", "Le lecteur n'est pas pret !"},
        {"Decoding Channel is unavailable by any reasons.\nOpened stream is beging closed.",
         "Canal perdu.\nOpened stream is beging closed."},  // only the first line is translated
        {"Failed to get buffer.\n - Cannot run Winamp input plug-ins.",
         "Pas de tampon.\n - Cannot run Winamp input plug-ins."},
        {"Can't initialize device\r\n(error code: 3)", "Can't initialize device\r\n(error code: 3)"},
        {"Empty value", "Empty value"},
        {"$skipped", "$skipped"},
        {"player is not ready !", "player is not ready !"},  // keys compare exactly
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.Translate(QString::fromUtf8(c.message)), QString::fromUtf8(c.expected)) << c.message;
    EXPECT_EQ(t.Caption(), "Erreur");
}

TEST(EngineTranslation, WithoutTableMessagesStayAsWritten) {
    TEngineTranslation t;
    EXPECT_EQ(t.Translate("Player is not ready !"), "Player is not ready !");
    EXPECT_EQ(t.Caption(), "Error");
}

// The COMMON case shows that a header coming after COMMON keeps the engine section going, and the
// next repeat of that header ends it.
TEST(EngineTranslation, AnySectionButCommonEndsTheEngineSectionItsOwnNameIncluded) {
    struct Case {
        const char* name;
        const char* table;
        std::vector<const char*> read, notRead;
    };
    const Case cases[] = {
        {"repeated right after itself", "[TDOVUZAVOZI]\nA = a\n[TDOVUZAVOZI]\nB = b\n", {"A"}, {"B"}},
        {"repeated in another letter case", "[TDOVUZAVOZI]\nA = a\n[tdovuzavozi]\nB = b\n", {"A"}, {"B"}},
        {"COMMON goes on, and the engine section after it ends at its own repetition",
         "[TDOVUZAVOZI]\nA = a\n[COMMON]\nC = c\n[TDOVUZAVOZI]\nB = b\n[TDOVUZAVOZI]\nD = d\n",
         {"A", "C", "B"},
         {"D"}},
        {"another section ends it after COMMON came first",
         "[COMMON]\nC = c\n[TDOVUZAVOZI]\nA = a\n[Other]\nB = b\n",
         {"C", "A"},
         {"B"}},
    };
    for (const Case& c : cases) {
        TEngineTranslation t;
        t.Parse(QString::fromUtf8(c.table));
        // Every value in these tables is its key in lower case, so a key that was read translates
        // to its lower case and an unread key comes back unchanged.
        for (const char* key : c.read) EXPECT_EQ(t.Translate(key), QString(key).toLower()) << c.name << ": " << key;
        for (const char* key : c.notRead) EXPECT_EQ(t.Translate(key), key) << c.name << ": " << key;
    }
}
