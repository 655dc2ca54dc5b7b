#pragma once
// Preferences of the web-exchange layer. They have no factory value: each installation enters the
// operator's endpoints, and an upload to a service whose endpoint is missing is not sent.

// The e-mail service's API endpoint, used as it stands (no path is added).
inline constexpr const char* sPrefWebEmailServiceUrl = "prefWebEmailServiceUrl";
// The RW5 service's host ("https://host"); requests go to its "/index.php".
inline constexpr const char* sPrefWebRW5ServiceHost = "prefWebRW5ServiceHost";
// The upload (transit) service's host; requests go to its "/index.php".
inline constexpr const char* sPrefWebUploadServiceHost = "prefWebUploadServiceHost";
// The "f" value of an upload info's "uploadInfo" that selects the transit service.
inline constexpr const char* sPrefWebTransitSiteValue = "prefWebTransitSiteValue";

// Keys of an upload's information dictionary, not of the store.
inline constexpr const char* prefCustomFuseAction = "prefCustomFuseAction";
inline constexpr const char* prefCustomerIdKey = "prefCustomerIdKey";
