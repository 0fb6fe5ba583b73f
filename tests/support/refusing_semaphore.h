// A named semaphore whose access list is empty: it grants no right to anyone, as the semaphore of an
// elevated process or of another user looks to a start of the launcher (Wine enforces such a list).
#pragma once

#include <windows.h>

#include "owned_handles.h"

inline OwnedHandle createRefusingSemaphore(const wchar_t* name) {
    SECURITY_DESCRIPTOR refusing;
    ACL noAccess;
    InitializeSecurityDescriptor(&refusing, SECURITY_DESCRIPTOR_REVISION);
    InitializeAcl(&noAccess, sizeof noAccess, ACL_REVISION);
    SetSecurityDescriptorDacl(&refusing, TRUE, &noAccess, FALSE);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &refusing, FALSE};
    return OwnedHandle(CreateSemaphoreW(&attributes, 1, 1, name));
}
