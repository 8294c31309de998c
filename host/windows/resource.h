// Resource identifiers of the host program.
#ifndef QUORVANE_HOST_RESOURCE_H_
#define QUORVANE_HOST_RESOURCE_H_

#define IDI_APP_ICON 101

#endif  // QUORVANE_HOST_RESOURCE_H_
