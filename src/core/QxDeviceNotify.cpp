/*
 * Passes device status changes and data notifications on to whichever C callback the object was
 * constructed with.
 */
#include "core/QxDeviceNotify.h"

void CQxDeviceNotify::OnChangeStatus(IQxDevice*, EQxDeviceWorkStatus status) {
    if (m_pStatusCB) m_pStatusCB(status, m_pUser);
    if (m_pStatusExCB) m_pStatusExCB(status, nullptr, 0, m_pUser);
}

void CQxDeviceNotify::OnNotifyData(EQxDeviceNotify kind, unsigned char* data, uint32_t length) {
    if (!m_pStatusExCB) return;
    // Kinds other than these two are dropped without a call.
    if (kind == keDeviceNotify_CustomData)
        m_pStatusExCB(keDeviceWorkStatus_CustomData, data, length, m_pUser);
    else if (kind == keDeviceNotify_TransData)
        m_pStatusExCB(keDeviceWorkStatus_TransData, data, length, m_pUser);
}
