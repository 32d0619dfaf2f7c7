/* SPDX-License-Identifier: MIT */
/* The device's input properties: the standard "Device Node", and the
 * mscmouse ones a client may set at run time. Include after the server's
 * headers. */
#ifndef MSC_MODULE_PROPERTIES_H
#define MSC_MODULE_PROPERTIES_H

/* At DEVICE_INIT, once the pointer exists: makes the properties with the
 * values the options gave and takes the requests to change them. */
int mscInitProperties(DeviceIntPtr device);

#endif
