// The loads every device of a store makes, answered off the event thread:
// the user, the store and the permission are checked on the event thread,
// then the answer is read and written as JSON on a load worker with a
// database connection of its own, inside one read transaction (a snapshot,
// so the lists agree with each other). The event thread meanwhile answers
// every other request. One store has only so many loads on the workers at
// once, so it cannot fill their queue for the others; its further loads wait
// their turn here, and past a bound on those it gets 503 with "Retry-After".
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtConcurrent/qtconcurrenttask.h>
#include <cstdio>
#include <memory>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "demo_retail.h"
#include "json_rows.h"
#include "store.h"

namespace qvs {

void ensurePromotionTables(Db& db);

void Api::load(const QString& brand, LoadBuilder build, Respond respond) {
  StoreLoads& loads = loadsOf_[brand];
  if (loads.running < limits_.loadsPerStore) {
    startLoad(brand, std::move(build), std::move(respond));
    return;
  }
  if (qint64(loads.waiting.size()) >= limits_.loadsQueuedPerStore) {
    HttpResponse r =
        HttpResponse::error(503, QStringLiteral("busy"),
                            QStringLiteral("This store has %1 loads waiting; try again").arg(loads.waiting.size()));
    r.headers.append({QByteArrayLiteral("Retry-After"), QByteArrayLiteral("1")});
    respond(std::move(r));
    return;
  }
  // A store's fourth device starting at once waits its turn, not an error.
  loads.waiting.emplace_back(std::move(build), std::move(respond));
}

void Api::startLoad(const QString& brand, LoadBuilder build, Respond respond) {
  ++loadsOf_[brand].running;
  const QString path = QDir(store_.dataDir()).filePath(QStringLiteral("server.db"));
  QtConcurrent::task([path, build = std::move(build)] {
    // Each worker keeps its connection, and with it the pages it has read.
    thread_local std::unique_ptr<Db> kept;
    thread_local QString keptPath;
    try {
      if (!kept || keptPath != path) {
        kept.reset();
        auto db = std::make_unique<Db>();
        db->open(path);
        // A 16 MiB page cache, and what is sorted stays in memory.
        db->exec(QStringLiteral("PRAGMA cache_size=-16384; PRAGMA temp_store=MEMORY"));
        kept = std::move(db);
        keptPath = path;
      }
      Db& db = *kept;
      db.exec(QStringLiteral("BEGIN"));
      try {
        HttpResponse r = build(db);
        db.exec(QStringLiteral("COMMIT"));
        return r;
      } catch (...) {
        try {
          db.exec(QStringLiteral("ROLLBACK"));
        } catch (const std::exception&) {
          kept.reset();  // opened afresh for the next load
        }
        throw;
      }
    } catch (const ApiError& e) {
      return HttpResponse::error(e.status, e.code, e.message);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[server] internal error in a load: %s\n", e.what());
      return HttpResponse::error(500, QStringLiteral("internal_error"), QStringLiteral("Internal server error"));
    }
  })
      .onThreadPool(loadPool_)
      .spawn()
      .then(&context_, [this, brand, respond = std::move(respond)](const HttpResponse& r) {
        StoreLoads& loads = loadsOf_[brand];
        --loads.running;
        if (!loads.waiting.empty()) {
          auto next = std::move(loads.waiting.front());
          loads.waiting.pop_front();
          startLoad(brand, std::move(next.first), std::move(next.second));
        } else if (loads.running <= 0) {
          loadsOf_.remove(brand);
        }
        respond(r);
      });
}

void Api::posInitRoute(const HttpRequest& req, Respond respond) {
  const User u = requireUser(req);
  const QString brand = scopeBrand(req, u, {}, true);
  // The tables the answer reads exist before a worker reads them, and the
  // products are read in their order without a sort.
  toppingSchema();
  tableTokensSchema();
  ensurePromotionTables(store_.db());
  if (!loadIndexReady_) {
    store_.db().exec(
        QStringLiteral("CREATE INDEX IF NOT EXISTS products_brand_order ON products(brand_id, sort_order, name)"));
    loadIndexReady_ = true;
  }
  load(
      brand, [brand](Db& db) { return posInitAnswer(db, brand); }, std::move(respond));
}

// The writes of these paths stay on the event thread: they are answered at
// once, as before.
void Api::productsLoad(const HttpRequest& req, Respond respond) {
  if (req.method != "GET") {
    respond(productsRoute(req));
    return;
  }
  toppingSchema();
  const QString brand = menuScope(req, QJsonObject(), false);
  load(
      brand, [brand](Db& db) { return menuListAnswer(db, brand); }, std::move(respond));
}

void Api::masterProductsLoad(const HttpRequest& req, Respond respond) {
  if (req.method != "GET") {
    respond(masterProducts(req));
    return;
  }
  const User u = requireUser(req);
  const QString brand = scopeBrand(req, u, {}, true);
  requirePermission(u, brand, QStringLiteral("main_product"));
  demo::retailSchema(store_.db());
  load(
      brand, [brand](Db& db) { return retailGoodsAnswer(db, brand); }, std::move(respond));
}

void Api::discountsLoad(const HttpRequest& req, Respond respond) {
  if (req.method != "GET") {
    respond(discounts(req));
    return;
  }
  const User u = requireUser(req);
  const QString brand = scopeBrand(req, u, {}, true);
  // The screen's access check reads a profile cached on the device, which
  // whoever has the machine can edit: the key is checked here as well.
  requirePermission(u, brand, QStringLiteral("discount"));
  ensurePromotionTables(store_.db());
  load(
      brand, [brand](Db& db) { return discountListAnswer(db, brand); }, std::move(respond));
}

void Api::toppingsLoad(const HttpRequest& req, Respond respond) {
  if (req.method != "GET") {
    respond(toppings(req));
    return;
  }
  toppingSchema();
  const User u = requireUser(req);
  const QString brand = scopeBrand(req, u, {}, true);
  load(
      brand,
      [brand](Db& db) {
        QByteArray groups("[");
        appendToppingGroups(groups, db, brand);
        HttpResponse r;
        r.body = json::object({{"success", "true"}, {"groups", groups + ']'}});
        return r;
      },
      std::move(respond));
}

}  // namespace qvs
