// Secure storage on its file form: values round-trip, survive a new plug-in
// instance, live in owner-only files and never appear in clear on disk.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "plugin_helpers.h"
#include "secure_storage/secure_storage_plugin.h"

using plugintest::call;

namespace {

const QString kChannel = "quorvane/secure_storage";

QString folder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/quorvane/secure_storage";
}

// Keeps just the permission bits, so the results compare with values like 0600. If stat fails, the
// failure is reported and the zeroed struct gives 0, which fails the caller's comparison as well.
mode_t modeOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
  return st.st_mode & 0777;
}

struct SecureStorageFile : ::testing::Test {
  void SetUp() override {
    // The backend choice and the emptied folder come before registration, so the plug-in starts on
    // the file form and without the key or values of the test before.
    qputenv("QV_SECURE_STORAGE_BACKEND", "file");
    QDir(folder()).removeRecursively();
    SecureStoragePluginRegisterWithRegistrar(plugintest::registrar("SecureStoragePlugin"));
  }
};

TEST_F(SecureStorageFile, ValuesRoundTripInOwnerOnlyFilesWithoutClearText) {
  // The random part keeps the search for clear text below from matching by chance, and the Thai
  // tail takes the value outside ASCII.
  const QString secret = "token-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + "-รหัสลับ";
  const QString other = "refresh-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
  ASSERT_TRUE(call(kChannel, "write", QVariantMap{{"key", "access_token"}, {"value", secret}}).ok());
  ASSERT_TRUE(call(kChannel, "write", QVariantMap{{"key", "refresh_token"}, {"value", other}}).ok());

  EXPECT_EQ(call(kChannel, "read", QVariantMap{{"key", "access_token"}}).value.toString(), secret);
  EXPECT_TRUE(call(kChannel, "containsKey", QVariantMap{{"key", "refresh_token"}}).value.toBool());
  EXPECT_FALSE(call(kChannel, "read", QVariantMap{{"key", "missing"}}).value.isValid());
  EXPECT_EQ(call(kChannel, "readAll").value.toMap(), (QVariantMap{{"access_token", secret}, {"refresh_token", other}}));

  // A new instance (the next start of the program) reads the same values.
  SecureStoragePluginRegisterWithRegistrar(plugintest::registrar("SecureStoragePlugin"));
  EXPECT_EQ(call(kChannel, "read", QVariantMap{{"key", "access_token"}}).value.toString(), secret);

  EXPECT_EQ(modeOf(folder()), 0700u);
  int files = 0;
  // Hidden files are listed too, so a leftover temporary file with a leading dot would raise the
  // count above two.
  for (QDirIterator it(folder(), QDir::Files | QDir::Hidden); it.hasNext();) {
    const QString path = it.next();
    ++files;
    EXPECT_EQ(modeOf(path), 0600u) << path.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // A key name is searched for as well as the values. Each text is tried as UTF-8 and as UTF-16,
    // the form QString holds in memory; size() counts 16-bit units, so it is doubled to get bytes.
    for (const QString& clear : {secret, other, QString("access_token"), QString("รหัสลับ")}) {
      EXPECT_FALSE(bytes.contains(clear.toUtf8())) << path.toStdString();
      EXPECT_FALSE(bytes.contains(QByteArray(reinterpret_cast<const char*>(clear.utf16()), clear.size() * 2)));
    }
  }
  EXPECT_EQ(files, 2);  // the key and the data, no leftovers

  ASSERT_TRUE(call(kChannel, "delete", QVariantMap{{"key", "access_token"}}).ok());
  EXPECT_FALSE(call(kChannel, "containsKey", QVariantMap{{"key", "access_token"}}).value.toBool());
  ASSERT_TRUE(call(kChannel, "deleteAll").ok());
  EXPECT_TRUE(call(kChannel, "readAll").value.toMap().isEmpty());
}

TEST_F(SecureStorageFile, DamagedFileIsSetAsideAndStorageStartsEmpty) {
  ASSERT_TRUE(call(kChannel, "write", QVariantMap{{"key", "k"}, {"value", "v"}}).ok());
  QFile data(folder() + "/secure_storage.bin");
  ASSERT_TRUE(data.open(QIODevice::ReadWrite));
  QByteArray bytes = data.readAll();
  // XOR with a value other than zero is sure to change the byte, while the file keeps its length.
  bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 0x55);
  // readAll left the position at the end; without going back, the write would append a second
  // copy.
  data.seek(0);
  data.write(bytes);
  data.close();

  // The same instance stored this value a moment ago, so the empty answer shows that read goes to
  // the file and does not serve a copy from memory.
  const auto reply = call(kChannel, "read", QVariantMap{{"key", "k"}});
  ASSERT_TRUE(reply.ok());
  EXPECT_FALSE(reply.value.isValid());
  EXPECT_FALSE(QDir(folder()).entryList({"secure_storage.bin.unreadable-*"}).isEmpty());
  ASSERT_TRUE(call(kChannel, "write", QVariantMap{{"key", "k"}, {"value", "new"}}).ok());
  EXPECT_EQ(call(kChannel, "read", QVariantMap{{"key", "k"}}).value.toString(), "new");
}

TEST_F(SecureStorageFile, CallsWithoutAKeyAreRefused) {
  for (const char* method : {"read", "write", "delete", "containsKey"}) {
    // A value but no key is sent, so for write too the missing key is the reason for the refusal.
    const auto reply = call(kChannel, method, QVariantMap{{"value", "x"}});
    EXPECT_EQ(reply.kind, quorvane::MethodReply::Kind::Error) << method;
    EXPECT_EQ(reply.errorCode, "invalid_argument") << method;
  }
}

}  // namespace
