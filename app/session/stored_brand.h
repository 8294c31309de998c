// The store a feature works for when it may have been given one.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "session/storage_service.h"

namespace qv {

// The given store, trimmed; when blank, the stored one, trimmed.
inline QCoro::Task<QString> brandIdOr(QString given) {
  const QString brand = given.trimmed();
  if (!brand.isEmpty()) co_return brand;
  auto reading = StorageService::getBrandId();
  co_return (co_await std::move(reading)).trimmed();
}

}  // namespace qv
