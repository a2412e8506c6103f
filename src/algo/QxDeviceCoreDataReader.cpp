#include "algo/QxDeviceCoreDataReader.h"

bool QxCreateDeviceCoreDataReader(IQxDevice* device, IQxDeviceCoreDataReader** out) {
    if (!out) return false;
    return QxHandOut(new (std::nothrow) CQxDeviceCoreDataReader(device), out);
}

int CQxDeviceCoreDataReader::QueryQMatrix(double q[16]) {
    // Control boards and smart cameras answer through their own plug-ins'
    // device objects; each is an eye device with a Q matrix.
    const uint32_t t = m_pDevice ? m_pDevice->GetDeviceType() : 0;
    auto* eye = dynamic_cast<IQxEyeDevice*>(m_pDevice.get());
    if (!eye || t < keDeviceType_Nubra || t > keDeviceType_Lumotrix) return keErrorCode_NotSupported;
    if (!q) return keErrorCode_NullParam;
    return eye->GetQMatrix(q);
}

int CQxDeviceCoreDataReader::QueryKernelData(unsigned char* buffer, uint32_t length, uint32_t* read) {
    const uint32_t t = m_pDevice ? m_pDevice->GetDeviceType() : 0;
    if (t != keDeviceType_Lumo && t != keDeviceType_Lumotrix) return keErrorCode_NotSupported;
    return m_pDevice->ReadData(keOpDataType_KernelData, buffer, length, read);
}
