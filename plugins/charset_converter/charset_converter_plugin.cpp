// Character-set conversion on "quorvane/charset": "encode" {"charset",
// "text"} -> bytes, "decode" {"charset", "data": bytes} -> text,
// "availableCharsets" -> list. Only the encodings Qt converts are offered.
#include <QStringDecoder>
#include <QStringEncoder>

#include "quorvane/engine.h"

// Converts whole texts to and from a named character set, one independent request at a time. The
// handler captures nothing and builds a new Qt converter for each call, so no state passes between
// calls. A conversion either succeeds completely or answers with an error; text with replacement
// characters is not handed back as a success.
#define QV_PLUGIN_EXPORT __attribute__((visibility("default")))
#include "charset_converter/charset_converter_plugin.h"

void CharsetConverterPluginRegisterWithRegistrar(QvPluginRegistrarRef ref) {
  auto* registrar = quorvane::PluginRegistrar::fromRef(ref);
  if (!registrar) return;
  registrar->messenger().setMethodHandler(
      QStringLiteral("quorvane/charset"),
      [](const QString& method, const QVariant& arguments, std::shared_ptr<quorvane::MethodResult> result) {
        const QVariantMap args = arguments.toMap();
        const QByteArray charset = args.value(QStringLiteral("charset")).toString().toLatin1();
        if (method == QLatin1String("availableCharsets")) {
          QVariantList names;
          // LastEncoding is itself a valid encoding, hence the inclusive bound.
          for (int e = 0; e <= QStringConverter::LastEncoding; ++e) {
            if (const char* n = QStringConverter::nameForEncoding(static_cast<QStringConverter::Encoding>(e)))
              names << QString::fromLatin1(n);
          }
          result->success(names);
        } else if (method == QLatin1String("encode")) {
          // Stateless treats the input as complete, so nothing is held over for a following call.
          QStringEncoder encoder(charset.constData(), QStringConverter::Flag::Stateless);
          if (!encoder.isValid())
            return result->error(QStringLiteral("unsupported_charset"), QString::fromLatin1(charset));
          // encode() returns a lazy object that converts only when assigned to a QByteArray. With
          // auto here, hasError() would be asked before any work was done. "€" into ISO-8859-1,
          // for example, ends as unmappable.
          QByteArray bytes = encoder.encode(args.value(QStringLiteral("text")).toString());
          if (encoder.hasError())
            return result->error(QStringLiteral("unmappable"),
                                 QStringLiteral("The text has characters this charset lacks"));
          result->success(bytes);
        } else if (method == QLatin1String("decode")) {
          QStringDecoder decoder(charset.constData(), QStringConverter::Flag::Stateless);
          if (!decoder.isValid())
            return result->error(QStringLiteral("unsupported_charset"), QString::fromLatin1(charset));
          // Needs the explicit QString for the same reason. A sequence cut short counts as an
          // error: the UTF-8 bytes E2 82, the first two of the three in "€", give malformed.
          QString text = decoder.decode(args.value(QStringLiteral("data")).toByteArray());
          if (decoder.hasError())
            return result->error(QStringLiteral("malformed"),
                                 QStringLiteral("The bytes are not valid in this charset"));
          result->success(text);
        } else {
          result->notImplemented();
        }
      });
}
