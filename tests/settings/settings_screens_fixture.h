// The settings pages on a real navigator and overlay against the local
// server over real HTTPS: the owner of the demo store signed in (or the cashier),
// readers of the server's record and of the cached record, and the small
// helpers the page tests tap and look with.
#pragma once

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "file_selector/file_dialog_observer.h"
#include "file_selector/file_selector_plugin.h"
#include "quorvane/engine.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "settings/ble_barcode_service.h"
#include "settings/brand_settings_store.h"
#include "shell/quorvane_app.h"
#include "support/owner_on_server.h"
#include "support/test_support.h"
#include "ui/app_toast.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/responsive_modal.h"

namespace settingstest {

class SettingsScreensOnServer : public qvtest::OwnerOnServerTest {
 protected:
  static void SetUpTestSuite() {
    qv::installProgramHooks();
    qv::applyTheme();
    static quorvane::PluginRegistrar registrar(QStringLiteral("FileSelectorPlugin"));
    FileSelectorPluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&registrar));
    OwnerOnServerTest::SetUpTestSuite();
  }

  void SetUp() override {
    OwnerOnServerTest::SetUp();
    if (HasFatalFailure()) return;
    demo = qvtest::LocalServer::demoBrandId();
    qv::BleBarcodeService::instance().resetForTest();
    window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    nav = new qv::Navigator(window.get());
    nav->setGeometry(window->rect());
    qv::Navigator::setGlobal(nav);
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(window.get()));
    window->show();
  }
  void TearDown() override {
    qvfileselector::setDialogObserverForTesting(nullptr);
    AppToast::hide();
    server->setFault("POST", "/api/settings", 0, 0);
    qv::Navigator::setGlobal(nullptr);
    window.reset();
    qvtest::pointAppAt(*server);
    OwnerOnServerTest::TearDown();
  }

  static qv::PreferenceStore& prefs() { return qv::PreferenceStore::instance(); }

  // The owner is signed in by the fixture; a case of a staff member signs in
  // the cashier instead.
  void signInCashier() { signInAs(qvtest::LocalServer::cashierEmail(), server->passwords().cashier); }

  QJsonObject serverConfig() const {
    return QJsonDocument::fromJson(server->scalar("SELECT config FROM brands WHERE id = ?", {demo}).toString().toUtf8())
        .object();
  }
  void cache(const QJsonObject& record) {
    prefs().setString(qv::BrandSettingsStore::cacheKey(demo),
                      QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
  }
  QJsonObject cached() const {
    return QJsonDocument::fromJson(prefs().getString(qv::BrandSettingsStore::cacheKey(demo)).value_or("").toUtf8())
        .object();
  }

  template <typename T>
  static T* child(QWidget* parent, const QString& name) {
    return parent->findChild<T*>(name);
  }
  static void tap(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    qvtest::processEvents();
  }
  static QString toastText() {
    QWidget* card = AppToast::current();
    return card ? card->accessibleName() : QString();
  }
  QWidget* visible(const QString& name, int timeoutMs = 10000) {
    QWidget* found = nullptr;
    qvtest::waitUntil(
        [&] {
          for (QWidget* w : window->findChildren<QWidget*>(name))
            if (w->isVisible()) found = w;
          return found != nullptr;
        },
        timeoutMs);
    return found;
  }
  void settle() {
    qvtest::waitUntil([&] { return !nav->transitionRunning(); });
    qvtest::processEvents();
  }
  // A dialog as a picture of it shows it: its modal shown over the window
  // and laid out (modals open without an entrance animation), with what that
  // posted handled.
  static void waitUntilShown(QWidget* dialog) {
    qv::ui::ResponsiveModal* modal = qv::ui::ResponsiveModal::of(dialog);
    ASSERT_NE(modal, nullptr);
    QWidget* frame = modal->frame();
    ASSERT_TRUE(
        qvtest::waitUntil([&] { return dialog->isVisible() && frame->isVisible() && !frame->size().isEmpty(); }));
    qvtest::processEvents();
  }

  QString demo;
  std::unique_ptr<QWidget> window;
  qv::Navigator* nav = nullptr;
};

}  // namespace settingstest
