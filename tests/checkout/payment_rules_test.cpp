// The pure rules of a payment: the PromptPay QR payload and its checksum, and
// the cash keypad.
#include <gtest/gtest.h>

#include "checkout/cash_keypad.h"
#include "printing/promptpay_payload.h"

namespace {

using qv::CashKeypad;
using qv::PromptPayPayload;

// A null expected text means the row is checked by its opening and its length instead of in full.
struct PayloadCase {
  const char* id;
  double amount;
  const char* expected;
};

// Pins whole payloads, checksum included. The phone number 0812345678 appears as 0066812345678:
// its leading 0 is replaced by 0066, giving 13 digits. An amount of 0 drops the amount field,
// which changes the checksum as well.
TEST(PromptPayPayload, KnownPayloads) {
  const PayloadCase cases[] = {
      {.id = "0812345678",
       .amount = 150,
       .expected = "00020101021129370016A000000677010111011300668123456785802TH5406150.0053037646304515A"},
      {.id = "0812345678",
       .amount = 0,
       .expected = "00020101021129370016A000000677010111011300668123456785802TH53037646304"
                   "5D82"},
      {.id = "1234567890123", .amount = 0, .expected = nullptr},
  };
  for (const PayloadCase& c : cases) {
    const QString payload = PromptPayPayload::generatePromptPayQrData(QString::fromLatin1(c.id), c.amount);
    if (c.expected) {
      EXPECT_EQ(payload, QString::fromLatin1(c.expected)) << c.id << " " << c.amount;
    } else {
      // A 13-digit id is written whole after "0213".
      EXPECT_TRUE(payload.startsWith("00020101021129370016A000000677010111021312345678901235802TH53037646304"))
          << payload.toStdString();
      // The prefix checked above is 70 characters, and the four checksum digits make 74, so
      // nothing else may stand between them.
      EXPECT_EQ(payload.size(), 74);
    }
  }
}

TEST(PromptPayPayload, IdIsReducedToItsDigits) {
  const QString bare = PromptPayPayload::generatePromptPayQrData("0812345678", 99.5);
  // Needed because unusable ids give an empty string: without it, three empty results would
  // compare equal and the test would pass.
  EXPECT_FALSE(bare.isEmpty());
  EXPECT_EQ(PromptPayPayload::generatePromptPayQrData("081-234-5678", 99.5), bare);
  EXPECT_EQ(PromptPayPayload::generatePromptPayQrData(" 081 234 5678 ", 99.5), bare);
}

// The digit counts here are 0, 9, 11, 12 and 14, around the accepted 10 and 13. "abc" has no
// digits, so it behaves like an empty id.
TEST(PromptPayPayload, UnusableIdsGiveNothing) {
  for (const char* id : {"", "081234567", "08123456789", "081234567890", "08123456789012", "abc"})
    EXPECT_EQ(PromptPayPayload::generatePromptPayQrData(QString::fromLatin1(id), 100), QString()) << id;
}

// The field is "54", a two-digit length, then the amount with two decimals: 1234.5 becomes
// "1234.50", 7 characters, so "54071234.50". Presence depends on the amount before rounding, so
// 0.004 is written as 0.00 while 0 and -5 write no field.
TEST(PromptPayPayload, AmountField) {
  struct Case {
    double amount;
    const char* field;  // empty: no amount field
  };
  const Case cases[] = {{.amount = 1234.5, .field = "54071234.50"},
                        {.amount = 0.004, .field = "54040.00"},
                        {.amount = 150, .field = "5406150.00"},
                        {.amount = 33.33, .field = "540533.33"},
                        {.amount = 0, .field = ""},
                        {.amount = -5, .field = ""}};
  for (const Case& c : cases) {
    const QString p = PromptPayPayload::generatePromptPayQrData("0812345678", c.amount);
    // The amount field sits straight after "5802TH", so the text is cut there, 6 characters past
    // where that match starts.
    const QString afterCountry = p.mid(p.indexOf("5802TH") + 6);
    // The first character of the expected field decides the branch: an empty string means
    // "5303764" must follow the country field at once.
    if (*c.field)
      EXPECT_TRUE(afterCountry.startsWith(QString::fromLatin1(c.field) + "5303764")) << p.toStdString();
    else
      EXPECT_TRUE(afterCountry.startsWith("5303764")) << p.toStdString();
  }
}

TEST(PromptPayPayload, Checksum) {
  // 0x29B1 is the published check value of CRC-16 with polynomial 0x1021 and initial value 0xFFFF.
  // Empty input returns that initial value unchanged.
  EXPECT_EQ(PromptPayPayload::crc16("123456789"), 0x29B1);
  EXPECT_EQ(PromptPayPayload::crc16(""), 0xFFFF);
  // Every payload ends in the checksum of what precedes it, four upper-case
  // hex digits, zero-padded; look for one whose checksum is below 0x1000.
  bool sawPadded = false;
  // Tries amounts from 0.01 up to 49.99 and stops at the first checksum that needs padding; each
  // payload met on the way is checked too.
  for (int cents = 1; cents < 5000 && !sawPadded; ++cents) {
    const QString p = PromptPayPayload::generatePromptPayQrData("0812345678", cents / 100.0);
    const QString tail = p.right(4);
    // The checksum covers everything before its own four digits, including the "6304" that
    // introduces it.
    const quint16 crc = PromptPayPayload::crc16(p.left(p.size() - 4));
    ASSERT_EQ(tail, QStringLiteral("%1").arg(crc, 4, 16, QLatin1Char('0')).toUpper());
    // Below 0x1000 a value has at most three hex digits, so 0xABC, for instance, must be written
    // 0ABC.
    if (crc < 0x1000) {
      sawPadded = true;
      EXPECT_TRUE(tail.startsWith('0'));
    }
  }
  // Guards the search itself: if no amount gave a small checksum, the padding check would never
  // have run.
  EXPECT_TRUE(sawPadded);
}

// ---- cash keypad

CashKeypad pad(double payable, std::initializer_list<const char*> keys = {}) {
  // Makes a keypad for a bill and presses the keys in order, one call per key, as a cashier would.
  CashKeypad k;
  k.payable = payable;
  for (const char* key : keys) k.onNumPadPress(QString::fromLatin1(key));
  return k;
}

// Each row is a bill, a key sequence and the resulting state. Confirming needs enough cash and
// change below the limit.
TEST(CashKeypad, Table) {
  struct Case {
    double payable;
    std::initializer_list<const char*> keys;
    qint64 received;
    double change;
    bool enough, overLimit, canConfirm;
  };
  // The limit applies to the change, not to the cash: 1100 against 100 gives 1000 and is refused,
  // while 1100 against 100.25 gives 999.75 and passes. 107 against 107.25 is 0.25 short and isn't
  // rounded up. DEL removes the last digit (150 to 15, 7 to 0), C clears, and unknown, empty or
  // two-digit keys are ignored.
  const Case cases[] = {
      {.payable = 107.25,
       .keys = {"2", "0", "0"},
       .received = 200,
       .change = 92.75,
       .enough = true,
       .overLimit = false,
       .canConfirm = true},
      {.payable = 100,
       .keys = {"1", "1", "0", "0"},
       .received = 1100,
       .change = 1000,
       .enough = true,
       .overLimit = true,
       .canConfirm = false},
      {.payable = 100,
       .keys = {"1", "0", "9", "9"},
       .received = 1099,
       .change = 999,
       .enough = true,
       .overLimit = false,
       .canConfirm = true},
      {.payable = 100.25,
       .keys = {"1", "1", "0", "0"},
       .received = 1100,
       .change = 999.75,
       .enough = true,
       .overLimit = false,
       .canConfirm = true},
      {.payable = 107.25,
       .keys = {"1", "0", "7"},
       .received = 107,
       .change = -0.25,
       .enough = false,
       .overLimit = false,
       .canConfirm = false},
      {.payable = 50,
       .keys = {"0", "0"},
       .received = 0,
       .change = -50,
       .enough = false,
       .overLimit = false,
       .canConfirm = false},
      {.payable = 50,
       .keys = {"1", "5", "0", "DEL"},
       .received = 15,
       .change = -35,
       .enough = false,
       .overLimit = false,
       .canConfirm = false},
      {.payable = 50,
       .keys = {"7", "DEL"},
       .received = 0,
       .change = -50,
       .enough = false,
       .overLimit = false,
       .canConfirm = false},
      {.payable = 50,
       .keys = {"9", "9", "C"},
       .received = 0,
       .change = -50,
       .enough = false,
       .overLimit = false,
       .canConfirm = false},
      {.payable = 50,
       .keys = {"5", "x", "", "12"},
       .received = 5,
       .change = -45,
       .enough = false,
       .overLimit = false,
       .canConfirm = false},
  };
  for (const Case& c : cases) {
    const CashKeypad k = pad(c.payable, c.keys);
    EXPECT_EQ(k.received, c.received) << c.payable;
    // Change goes negative while the cash falls short, for example -35 for 15 against 50; it isn't
    // held at 0.
    EXPECT_DOUBLE_EQ(k.change(), c.change) << c.payable;
    EXPECT_EQ(k.enough(), c.enough) << c.payable << " " << c.received;
    EXPECT_EQ(k.overLimit(), c.overLimit) << c.payable << " " << c.received;
    EXPECT_EQ(k.canConfirm(), c.canConfirm) << c.payable << " " << c.received;
  }
}

TEST(CashKeypad, QuickAmountsAddToWhatIsTyped) {
  CashKeypad k = pad(120, {"5", "0"});
  // The typed 50 is kept and added to, giving 150 and then 170.
  k.addQuickAmount(100);
  EXPECT_EQ(k.received, 150);
  k.addQuickAmount(20);
  EXPECT_EQ(k.received, 170);
  // Digits typed after a quick amount append to it.
  k.onNumPadPress("0");
  EXPECT_EQ(k.received, 1700);
}

// Forty nines would far exceed a qint64, so typing must stop at kMaxReceived instead of wrapping
// round to a negative amount.
TEST(CashKeypad, TypingStaysWithinRange) {
  CashKeypad k = pad(10);
  for (int i = 0; i < 40; ++i) k.onNumPadPress("9");
  EXPECT_EQ(k.received, CashKeypad::kMaxReceived);
  // The ceiling is far more than a bill of 10 needs, so the change limit blocks confirming.
  EXPECT_FALSE(k.canConfirm());
  // Quick amounts obey the same ceiling as digits, leaving the value unchanged once it is reached.
  k.addQuickAmount(1000);
  EXPECT_EQ(k.received, CashKeypad::kMaxReceived);
}

// The number of people affects perPerson alone. enough and change still compare the cash with the
// full 100, so one share of 33.33 wouldn't be enough to confirm.
TEST(CashKeypad, SplitShowsPerPersonButCollectsTheWhole) {
  CashKeypad k = pad(100);
  k.people = 3;
  EXPECT_NEAR(k.perPerson(), 33.3333333, 1e-6);
  k.onNumPadPress("1");
  k.onNumPadPress("0");
  k.onNumPadPress("0");
  // Cash exactly equal to the bill is enough, with change of 0.
  EXPECT_TRUE(k.canConfirm());
  EXPECT_DOUBLE_EQ(k.change(), 0);
}

}  // namespace
