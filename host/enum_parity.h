#pragma once
// Parity of a serial transmission; appears only in the signature of HVKSPDevice::SendParityData.

enum EnumParity { PARITY_NONE = 0, PARITY_ODD = 1, PARITY_EVEN = 2 };
