// What the admin command line needs of the staff paths: their tables, the
// staff e-mail domain, and a pending invitation to a shop.
#pragma once

#include <QString>
#include <QStringList>

namespace qvs {

class Db;
class Store;

void ensureStaffSchema(Db& db);
// The domain of staff log-in addresses (setting "staff_email_domain", else
// QV_STAFF_EMAIL_DOMAIN, else "staff.zarvo.local").
QString staffEmailDomainSetting(Store& store);
// admin invite EMAIL BRAND_ID ROLE [PERMISSION...]
int adminInvite(Store& store, const QStringList& args);
// admin demo-staff: the seeded members of a store become its staff accounts;
// returns how many were added.
int adminDemoStaff(Store& store);

}  // namespace qvs
