// The algorithm factory: loads the library of an algorithm type into its row
// of the library table (from its file, else from the image stored on the
// sensor when loading sensor code is switched on), loads named algorithm
// packages and calls their creation entry, creates the wrappers made by type
// and the product data reader and writer. Holds nothing but its count.
#pragma once
#include "algo/QxEyeAlgoInterfaces.h"

class CQxEyeAlgoFactory : public IQxEyeAlgoFactory {
public:
    static bool CreatInstance(IQxEyeAlgoFactory** out);

    int LoadAlgoPackage(const char* name, IQxDevice* device, void** object, char* params) override;
    int LoadAlgo(int type, IQxDevice* device) override;
    int CreateAlgo(int type, IQxDevice* device, IQxEyeAlgo** algo) override;
    int CreateProductDataWriter(IQxEyeProductDataWriter** out) override;
    int CreateProductDataReader(IQxEyeProductDataReader** out) override;

private:
    bool _Init() { return true; }
};
