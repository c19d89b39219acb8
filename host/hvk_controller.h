#pragma once
// The host's controller object; the plug-in only meets it in the signature of HVKSPDevice::Init.

class HVKController;
