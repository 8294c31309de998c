// Text-to-speech on "quorvane/tts" over Qt TextToSpeech, with a voice of the
// asked language (Thai for the order alerts) where the machine has one.
#include <QLocale>
#include <QPointer>
#include <QTextToSpeech>
#include <QVoice>

#include "quorvane/engine.h"

// Answers speech calls through one QTextToSpeech engine, created when a call first needs it and
// reused afterwards. The handler passes each call to Speech::handle, which picks a locale, sets
// rate, pitch and volume, and only then starts speaking. The engine keeps its locale between
// calls, so a language set for one text also serves a later one that names none.
#define QV_PLUGIN_EXPORT __attribute__((visibility("default")))
#include "text_to_speech/text_to_speech_plugin.h"

namespace {

// QLocale writes "th_TH"; callers get the tag form "th-TH".
QString localeName(const QLocale& l) { return l.name().replace(QLatin1Char('_'), QLatin1Char('-')); }

class Speech : public QObject {
 public:
  explicit Speech(QObject* parent) : QObject(parent) {}

  QTextToSpeech* engine() {
    if (!tts_) tts_ = new QTextToSpeech(this);
    return tts_;
  }

  // Creates the engine if there is none yet, as its state is the only way to tell.
  bool available() { return engine()->state() != QTextToSpeech::Error; }

  // The machine's locale for a language tag like "th-TH" or "th".
  std::optional<QLocale> localeFor(const QString& tag) {
    const QLocale wanted(QString(tag).replace(QLatin1Char('-'), QLatin1Char('_')));
    std::optional<QLocale> sameLanguage;
    for (const QLocale& l : engine()->availableLocales()) {
      if (l == wanted) return l;
      // Remembers the first locale of the same language while the search for an exact match goes
      // on: asked for en-AU with en-US and en-GB present, the result is en-US.
      if (l.language() == wanted.language() && !sameLanguage) sameLanguage = l;
    }
    return sameLanguage;
  }

  void handle(const QString& method, const QVariantMap& args, const std::shared_ptr<quorvane::MethodResult>& result) {
    if (method == QLatin1String("isLanguageAvailable")) {
      result->success(available() && localeFor(args.value(QStringLiteral("language")).toString()).has_value());
    } else if (method == QLatin1String("voices")) {
      QVariantList voices;
      if (available()) {
        // availableVoices lists the voices of the current locale only, so each locale is set in
        // turn and the caller's one is put back afterwards.
        const QLocale keep = engine()->locale();
        for (const QLocale& l : engine()->availableLocales()) {
          engine()->setLocale(l);
          for (const QVoice& v : engine()->availableVoices())
            voices << QVariantMap{{QStringLiteral("name"), v.name()}, {QStringLiteral("locale"), localeName(l)}};
        }
        engine()->setLocale(keep);
      }
      result->success(voices);
    } else if (method == QLatin1String("speak")) {
      const QString text = args.value(QStringLiteral("text")).toString();
      if (text.trimmed().isEmpty() || !available()) return result->success(false);
      const QString language = args.value(QStringLiteral("language")).toString();
      if (!language.isEmpty()) {
        // Without a matching locale the engine keeps its current one and still speaks.
        if (auto l = localeFor(language)) engine()->setLocale(*l);
      }
      // The caller speaks in 0..1 (0.5 normal); Qt in -1..1 (0 normal).
      auto centred = [&](const char* key, double fallback) {
        bool ok = false;
        const double v = args.value(QLatin1String(key)).toDouble(&ok);
        // Doubling and subtracting 1 moves the range: 0.75 becomes 0.5, and 2 becomes 3, which is
        // cut to 1. A missing or non-numeric value uses the fallback.
        return qBound(-1.0, (ok ? v : fallback) * 2.0 - 1.0, 1.0);
      };
      engine()->setRate(centred("rate", 0.5));
      engine()->setPitch(centred("pitch", 0.5));
      bool ok = false;
      const double volume = args.value(QStringLiteral("volume")).toDouble(&ok);
      // Volume is 0..1 on both sides, so it is only bounded; without a number it is full.
      engine()->setVolume(ok ? qBound(0.0, volume, 1.0) : 1.0);
      engine()->say(text);
      // say returns before the speech ends, so true means the engine reported no error, not that
      // the text was heard.
      result->success(engine()->state() != QTextToSpeech::Error);
    } else if (method == QLatin1String("stop")) {
      // Uses tts_ directly, so that stopping does not create an engine.
      if (tts_) tts_->stop();
      result->success(true);
    } else {
      result->notImplemented();
    }
  }

 private:
  QPointer<QTextToSpeech> tts_;
};

}  // namespace

void TextToSpeechPluginRegisterWithRegistrar(QvPluginRegistrarRef ref) {
  auto* registrar = quorvane::PluginRegistrar::fromRef(ref);
  if (!registrar) return;
  // The view owns the object; the QPointer tells the handler when it is gone.
  QPointer<Speech> plugin = new Speech(registrar->view());
  registrar->messenger().setMethodHandler(
      QStringLiteral("quorvane/tts"),
      [plugin](const QString& method, const QVariant& arguments, std::shared_ptr<quorvane::MethodResult> result) {
        if (!plugin) return result->error(QStringLiteral("unavailable"), QStringLiteral("The engine has stopped"));
        plugin->handle(method, arguments.toMap(), result);
      });
}
