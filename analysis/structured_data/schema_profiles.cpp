// The vocabulary tables are plain arrays in the order they are listed; the
// lookups go through hash sets built once per process on first use.
#include "analysis/structured_data/schema_profiles.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quarnel::analysis {
namespace {

using Names = std::span<const std::string_view>;

// Membership here is separate from having a profile: is_known_schema_type reads only this table,
// schema_type_profile only the per-profile name tables below. "Museum" and "HowToStep" are listed
// here yet belong to no profile, so the first lookup says true and the second gives none. A type
// added to a profile table must be added here as well, since nothing derives one from the other.
// Order has no effect because the names end up in a hash set.
constexpr std::string_view kKnownTypes[] = {
    "Thing", "Action", "CreativeWork", "Event", "Intangible", "Organization", "Person", "Place",
    "Product", "Taxonomy", "Article", "NewsArticle", "BlogPosting", "TechArticle",
    "ScholarlyArticle", "Report", "SocialMediaPosting", "LiveBlogPosting", "Blog", "Book", "Clip",
    "Comment", "Course", "CourseInstance", "Dataset", "DigitalDocument", "Episode", "Game",
    "HowTo", "HowToStep", "HowToSection", "HowToTool", "HowToSupply", "Map", "Movie",
    "MusicRecording", "MusicAlbum", "MusicPlaylist", "Photograph", "Review", "CriticReview",
    "EmployerReview", "Recipe", "Season", "Series", "SoftwareApplication", "MobileApplication",
    "WebApplication", "SoftwareSourceCode", "WebPage", "AboutPage", "CheckoutPage",
    "CollectionPage", "ContactPage", "FAQPage", "ImageGallery", "ItemPage", "ProfilePage",
    "QAPage", "SearchResultsPage", "MedicalWebPage", "WebSite", "WebPageElement", "WPHeader",
    "WPFooter", "WPSideBar", "WPAdBlock", "ImageObject", "VideoObject", "AudioObject",
    "MediaObject", "Question", "Answer", "Quiz", "Quotation", "Message", "EmailMessage",
    "Conversation", "ListItem", "ItemList", "BreadcrumbList", "OfferCatalog", "HowToDirection",
    "Offer", "AggregateOffer", "AggregateRating", "Rating", "EmployerAggregateRating", "Brand",
    "Audience", "ContactPoint", "PostalAddress", "GeoCoordinates", "GeoShape", "MonetaryAmount",
    "PriceSpecification", "UnitPriceSpecification", "QuantitativeValue", "PropertyValue",
    "StructuredValue", "NutritionInformation", "OpeningHoursSpecification", "Language", "Country",
    "State", "City", "AdministrativeArea", "Demand", "ProgramMembership", "Service", "Role",
    "OrganizationRole", "EmployeeRole", "Occupation", "JobPosting", "LocalBusiness",
    "Corporation", "NGO", "GovernmentOrganization", "EducationalOrganization",
    "CollegeOrUniversity", "School", "Library", "LibrarySystem", "MedicalOrganization",
    "SportsOrganization", "SportsTeam", "PerformingGroup", "MusicGroup", "OnlineBusiness",
    "OnlineStore", "Airline", "Project", "ResearchProject", "Restaurant", "FoodEstablishment",
    "CafeOrCoffeeShop", "BarOrPub", "Bakery", "FastFoodRestaurant", "Hotel", "LodgingBusiness",
    "Motel", "Resort", "BedAndBreakfast", "Hostel", "Store", "AutoPartsStore", "BikeStore",
    "BookStore", "ClothingStore", "ComputerStore", "ConvenienceStore", "DepartmentStore",
    "ElectronicsStore", "Florist", "FurnitureStore", "GardenStore", "GroceryStore",
    "HardwareStore", "HobbyShop", "HomeGoodsStore", "JewelryStore", "LiquorStore",
    "MobilePhoneStore", "MusicStore", "OfficeEquipmentStore", "OutletStore", "PawnShop",
    "PetStore", "ShoeStore", "SportingGoodsStore", "TireShop", "ToyStore", "WholesaleStore",
    "AutomotiveBusiness", "AutoDealer", "AutoRepair", "AutoWash", "GasStation",
    "MotorcycleDealer", "HealthAndBeautyBusiness", "BeautySalon", "DaySpa", "HairSalon",
    "HealthClub", "NailSalon", "TattooParlor", "HomeAndConstructionBusiness", "Electrician",
    "GeneralContractor", "HVACBusiness", "HousePainter", "Locksmith", "MovingCompany", "Plumber",
    "RoofingContractor", "ProfessionalService", "Attorney", "Dentist", "Notary",
    "AccountingService", "FinancialService", "BankOrCreditUnion", "InsuranceAgency",
    "RealEstateAgent", "TravelAgency", "EntertainmentBusiness", "AmusementPark", "Casino",
    "MovieTheater", "NightClub", "ArtGallery", "Museum", "Physician", "Hospital", "Pharmacy",
    "MedicalClinic", "Optician", "VeterinaryCare", "EmergencyService", "FireStation",
    "PoliceStation", "PostOffice", "LandmarksOrHistoricalBuildings", "TouristAttraction",
    "TouristDestination", "Park", "Zoo", "Campground", "Residence", "House", "Apartment",
    "SingleFamilyResidence", "Accommodation", "Vehicle", "Car", "Motorcycle", "ProductModel",
    "ProductGroup", "IndividualProduct", "Drug", "DietarySupplement", "Ticket", "Reservation",
    "Order", "Invoice", "ParcelDelivery", "ReturnPolicy", "MerchantReturnPolicy",
    "OfferShippingDetails", "ShippingDeliveryTime", "DefinedRegion", "DeliveryTimeSettings",
    "MemberProgram", "MemberProgramTier", "SpeakableSpecification", "PublicationEvent",
    "BroadcastEvent", "BusinessEvent", "ChildrensEvent", "ComedyEvent", "DanceEvent",
    "EducationEvent", "ExhibitionEvent", "Festival", "FoodEvent", "LiteraryEvent", "MusicEvent",
    "SaleEvent", "ScreeningEvent", "SocialEvent", "SportsEvent", "TheaterEvent",
    "VisualArtsEvent", "VirtualLocation", "Duration", "Distance", "Energy", "Mass", "Number",
    "Integer", "Float", "Text", "URL", "Boolean", "Date", "DateTime", "Time", "DataType",
    "CssSelectorType", "XPathType", "Claim", "ClaimReview", "FactCheck", "Thesis",
    "PodcastSeries", "PodcastEpisode", "PodcastSeason", "RadioStation", "TVSeries", "TVEpisode",
    "VideoGame", "Patent", "Certification", "EducationalOccupationalProgram",
    "EducationalOccupationalCredential", "Grant", "MonetaryGrant", "Legislation", "Menu",
    "MenuItem", "MenuSection", "Bed", "Room", "Suite", "HotelRoom", "Seat", "Vein", "WebAPI",
    "ConsumeAction", "BuyAction", "SearchAction", "ViewAction", "ReadAction", "WatchAction",
    "ListenAction", "OrderAction", "RegisterAction", "ReviewAction", "SubscribeAction",
    "CommunicateAction", "LikeAction", "ShareAction", "EntryPoint", "Schedule",
    "ImageObjectSnapshot", "Collection", "VideoObjectSnapshot", "LearningResource", "Syllabus",
};

// Each of these per-profile tables feeds profile_of_type, so every name in it shares the required,
// recommended and recognised properties of its profile. The profile's own name has to be listed
// too, otherwise looking up the type "Product" would find nothing.
constexpr std::string_view kProductNames[] = {
    "Product", "ProductModel", "ProductGroup", "IndividualProduct",
};
// Both types share one profile, which is why the offer property list below carries lowPrice,
// highPrice and offerCount next to the plain price.
constexpr std::string_view kOfferNames[] = {
    "Offer", "AggregateOffer",
};
// A plain "Rating" is held to the same rule as an aggregate one: ratingValue is required, and a
// count is recognised on either but not demanded.
constexpr std::string_view kAggregateRatingNames[] = {
    "AggregateRating", "Rating",
};
constexpr std::string_view kArticleNames[] = {
    "Article", "NewsArticle", "BlogPosting", "TechArticle", "ScholarlyArticle", "Report",
    "SocialMediaPosting", "LiveBlogPosting",
};
constexpr std::string_view kBreadcrumbListNames[] = {
    "BreadcrumbList",
};
constexpr std::string_view kListItemNames[] = {
    "ListItem",
};
// Types listed here get the organization rules without a required address. "Library" and
// "MedicalOrganization" are on this side, while "Hospital" and "Store" are in the local business
// table, where name and address are required. Moving a name between the two tables therefore
// changes what is required of it.
constexpr std::string_view kOrganizationNames[] = {
    "Organization", "Corporation", "NGO", "GovernmentOrganization", "EducationalOrganization",
    "CollegeOrUniversity", "School", "Library", "MedicalOrganization", "SportsOrganization",
    "SportsTeam", "PerformingGroup", "MusicGroup", "OnlineBusiness", "OnlineStore", "Airline",
};
// Matching is by listed name, with no notion of a type hierarchy: a more specific business type
// gets this profile only if it is spelled out here. "BookStore" maps to LocalBusiness because of
// its own entry, not because "Store" is present.
constexpr std::string_view kLocalBusinessNames[] = {
    "LocalBusiness", "Restaurant", "FoodEstablishment", "CafeOrCoffeeShop", "BarOrPub", "Bakery",
    "FastFoodRestaurant", "Hotel", "LodgingBusiness", "Motel", "Resort", "BedAndBreakfast",
    "Hostel", "Store", "AutoPartsStore", "BikeStore", "BookStore", "ClothingStore",
    "ComputerStore", "ConvenienceStore", "DepartmentStore", "ElectronicsStore", "Florist",
    "FurnitureStore", "GardenStore", "GroceryStore", "HardwareStore", "HobbyShop",
    "HomeGoodsStore", "JewelryStore", "LiquorStore", "MobilePhoneStore", "MusicStore",
    "OfficeEquipmentStore", "OutletStore", "PawnShop", "PetStore", "ShoeStore",
    "SportingGoodsStore", "TireShop", "ToyStore", "WholesaleStore", "AutomotiveBusiness",
    "AutoDealer", "AutoRepair", "AutoWash", "GasStation", "MotorcycleDealer",
    "HealthAndBeautyBusiness", "BeautySalon", "DaySpa", "HairSalon", "HealthClub", "NailSalon",
    "TattooParlor", "HomeAndConstructionBusiness", "Electrician", "GeneralContractor",
    "HVACBusiness", "HousePainter", "Locksmith", "MovingCompany", "Plumber", "RoofingContractor",
    "ProfessionalService", "Attorney", "Dentist", "Notary", "AccountingService",
    "FinancialService", "BankOrCreditUnion", "InsuranceAgency", "RealEstateAgent", "TravelAgency",
    "EntertainmentBusiness", "AmusementPark", "Casino", "MovieTheater", "NightClub", "Physician",
    "Hospital", "Pharmacy", "MedicalClinic", "Optician", "VeterinaryCare", "EmergencyService",
    "FireStation", "PoliceStation", "PostOffice",
};
constexpr std::string_view kEventNames[] = {
    "Event", "PublicationEvent", "BroadcastEvent", "BusinessEvent", "ChildrensEvent",
    "ComedyEvent", "DanceEvent", "EducationEvent", "ExhibitionEvent", "Festival", "FoodEvent",
    "LiteraryEvent", "MusicEvent", "SaleEvent", "ScreeningEvent", "SocialEvent", "SportsEvent",
    "TheaterEvent", "VisualArtsEvent",
};
constexpr std::string_view kRecipeNames[] = {
    "Recipe",
};
constexpr std::string_view kVideoObjectNames[] = {
    "VideoObject",
};
constexpr std::string_view kFAQPageNames[] = {
    "FAQPage",
};
constexpr std::string_view kQAPageNames[] = {
    "QAPage",
};
constexpr std::string_view kQuestionNames[] = {
    "Question",
};
constexpr std::string_view kAnswerNames[] = {
    "Answer",
};
constexpr std::string_view kReviewNames[] = {
    "Review", "CriticReview", "EmployerReview",
};
constexpr std::string_view kPostalAddressNames[] = {
    "PostalAddress",
};
constexpr std::string_view kPersonNames[] = {
    "Person",
};
constexpr std::string_view kWebSiteNames[] = {
    "WebSite",
};
// "FAQPage" and "QAPage" are left to profiles of their own. "ImageGallery" is the one name here
// that does not end in "Page", so a node of that type maps to the WebPage profile but does not get
// the web-page properties: "breadcrumb" is recognised for "AboutPage" and not for "ImageGallery".
constexpr std::string_view kWebPageNames[] = {
    "WebPage", "AboutPage", "CheckoutPage", "CollectionPage", "ContactPage", "ImageGallery",
    "ItemPage", "ProfilePage", "SearchResultsPage", "MedicalWebPage",
};
// Creative works with a profile of their own, such as Article, Recipe and VideoObject, are absent.
// This profile requires and recommends nothing, so mapping a type here only affects which
// properties are recognised on it.
constexpr std::string_view kCreativeWorkNames[] = {
    "CreativeWork", "Blog", "Book", "Course", "Dataset", "HowTo", "Movie", "Photograph",
    "ImageObject", "AudioObject", "MediaObject",
};

// The Index constructor puts these into the set of every profile, so the other lists need not
// repeat them. Some do, such as "url" in the offer list and "name" in the review list, which is
// harmless because sets drop duplicates.
constexpr std::string_view kThingList[] = {
    "name", "alternateName", "description", "disambiguatingDescription", "image", "url", "sameAs",
    "identifier", "mainEntityOfPage", "potentialAction", "subjectOf", "additionalType",
};
// Shared by many profiles, from Article and Recipe to Question, Review and WebSite, so a name
// added here becomes recognised on all of them. Properties meant for one profile belong in that
// profile's own list.
constexpr std::string_view kCreativeWorkList[] = {
    "author", "creator", "publisher", "datePublished", "dateCreated", "dateModified", "headline",
    "inLanguage", "keywords", "about", "abstract", "text", "thumbnailUrl", "license", "isPartOf",
    "hasPart", "genre", "copyrightHolder", "copyrightYear", "comment", "commentCount",
    "contributor", "editor", "video", "audio", "aggregateRating", "review", "offers",
    "isAccessibleForFree", "version", "mentions", "citation", "publishingPrinciples", "wordCount",
    "articleBody", "articleSection", "speakable", "backstory", "encoding", "contentLocation",
    "locationCreated", "funder", "sponsor", "translator", "provider", "producer", "accessMode",
    "accessibilityFeature", "associatedMedia", "audience", "awards", "isBasedOn", "timeRequired",
    "educationalLevel", "learningResourceType", "teaches", "position", "pageStart", "pageEnd",
};
constexpr std::string_view kWebSiteExtraList[] = {
    "issn",
};
// This list is applied in two ways: FAQPage and QAPage include it unconditionally through their
// lists, while profiles with page_rule get it only when the type name ends in "Page". The required
// "mainEntity" of FAQPage is recognised only because of this list.
constexpr std::string_view kWebPageList[] = {
    "mainEntity", "breadcrumb", "lastReviewed", "primaryImageOfPage", "relatedLink", "reviewedBy",
    "significantLink", "specialty", "mainContentOfPage",
};
constexpr std::string_view kPersonList[] = {
    "givenName", "familyName", "additionalName", "honorificPrefix", "honorificSuffix", "jobTitle",
    "email", "telephone", "address", "birthDate", "deathDate", "gender", "nationality",
    "worksFor", "affiliation", "alumniOf", "knows", "knowsAbout", "knowsLanguage", "brand",
    "colleague", "children", "parent", "sibling", "spouse", "award", "awards", "homeLocation",
    "workLocation", "faxNumber", "height", "weight", "contactPoint", "memberOf", "owns",
    "performerIn", "seeks",
};
constexpr std::string_view kPostalAddressList[] = {
    "streetAddress", "addressLocality", "addressRegion", "postalCode", "addressCountry",
    "postOfficeBoxNumber", "telephone", "email", "faxNumber", "contactType",
};
constexpr std::string_view kReviewList[] = {
    "author", "reviewRating", "reviewBody", "itemReviewed", "datePublished", "name",
    "reviewAspect", "publisher", "positiveNotes", "negativeNotes", "associatedClaimReview",
    "associatedReview", "inLanguage", "url", "description",
};
constexpr std::string_view kRatingList[] = {
    "ratingValue", "bestRating", "worstRating", "ratingCount", "reviewCount", "ratingExplanation",
    "author", "reviewAspect", "itemReviewed",
};
constexpr std::string_view kOfferList[] = {
    "price", "priceCurrency", "priceSpecification", "availability", "url", "priceValidUntil",
    "itemCondition", "seller", "validFrom", "validThrough", "sku", "mpn", "gtin", "gtin8",
    "gtin12", "gtin13", "gtin14", "itemOffered", "category", "eligibleRegion", "ineligibleRegion",
    "warranty", "shippingDetails", "hasMerchantReturnPolicy", "availabilityStarts",
    "availabilityEnds", "inventoryLevel", "offeredBy", "businessFunction",
    "acceptedPaymentMethod", "aggregateRating", "review", "checkoutPageURLTemplate",
    "serialNumber", "lowPrice", "highPrice", "offerCount", "offers",
};
constexpr std::string_view kAnswerList[] = {
    "upvoteCount", "downvoteCount", "parentItem", "answerExplanation",
};
constexpr std::string_view kQuestionList[] = {
    "acceptedAnswer", "suggestedAnswer", "answerCount", "upvoteCount", "downvoteCount",
    "eduQuestionType",
};
constexpr std::string_view kListItemList[] = {
    "item", "position", "nextItem", "previousItem",
};
// Named after item lists but used by the BreadcrumbList profile. The type "ItemList" is a known
// type without a profile, so it never reaches these properties through schema_type_profile.
constexpr std::string_view kItemListList[] = {
    "itemListElement", "numberOfItems", "itemListOrder",
};
constexpr std::string_view kVideoObjectList[] = {
    "contentUrl", "embedUrl", "duration", "uploadDate", "thumbnailUrl", "transcript", "width",
    "height", "caption", "interactionStatistic", "regionsAllowed", "expires", "encodingFormat",
    "bitrate", "contentSize", "playerType", "requiresSubscription", "productionCompany", "actor",
    "actors", "director", "directors", "musicBy", "videoFrameSize", "videoQuality", "hasPart",
    "publication", "ineligibleRegion", "embeddedTextCaption", "associatedArticle",
    "contentRating", "isFamilyFriendly", "interactionCount", "sha256", "startTime", "endTime",
};
constexpr std::string_view kRecipeList[] = {
    "recipeIngredient", "recipeInstructions", "recipeYield", "recipeCategory", "recipeCuisine",
    "cookTime", "prepTime", "totalTime", "nutrition", "cookingMethod", "suitableForDiet",
    "estimatedCost", "tool", "supply", "ingredients", "video", "aggregateRating", "review",
    "keywords",
};
constexpr std::string_view kEventList[] = {
    "startDate", "endDate", "location", "organizer", "performer", "performers", "offers",
    "eventStatus", "eventAttendanceMode", "previousStartDate", "doorTime", "duration",
    "inLanguage", "isAccessibleForFree", "maximumAttendeeCapacity", "remainingAttendeeCapacity",
    "typicalAgeRange", "subEvent", "subEvents", "superEvent", "attendee", "attendees", "audience",
    "aggregateRating", "review", "contributor", "funder", "sponsor", "translator", "workFeatured",
    "workPerformed", "about", "keywords", "recordedIn", "composer", "director", "actor",
    "maximumPhysicalAttendeeCapacity", "maximumVirtualAttendeeCapacity",
};
// Used by both Organization and LocalBusiness. The latter depends on it for "address", which it
// requires, and for "openingHoursSpecification", which it recommends; neither is in the local
// business list itself.
constexpr std::string_view kOrganizationList[] = {
    "logo", "address", "contactPoint", "email", "telephone", "faxNumber", "legalName",
    "foundingDate", "founder", "founders", "employee", "employees", "numberOfEmployees",
    "parentOrganization", "subOrganization", "taxID", "vatID", "duns", "areaServed", "brand",
    "aggregateRating", "review", "reviews", "location", "member", "members", "memberOf", "owns",
    "sponsor", "slogan", "award", "awards", "hasOfferCatalog", "makesOffer", "naics", "isicV4",
    "iso6523Code", "leiCode", "globalLocationNumber", "department", "foundingLocation",
    "knowsAbout", "knowsLanguage", "openingHoursSpecification", "hasMerchantReturnPolicy",
    "diversityPolicy", "ethicsPolicy", "actionableFeedbackPolicy", "publishingPrinciples",
    "seeks", "alumni", "dissolutionDate", "event", "events", "funder", "funding", "keywords",
};
constexpr std::string_view kLocalBusinessList[] = {
    "openingHours", "priceRange", "geo", "hasMap", "paymentAccepted", "currenciesAccepted",
    "servesCuisine", "menu", "acceptsReservations", "branchOf", "amenityFeature", "photo",
    "photos", "map", "maps", "maximumAttendeeCapacity", "publicAccess", "smokingAllowed",
    "isAccessibleForFree", "specialOpeningHoursSpecification", "containedInPlace", "containedIn",
    "hasDriveThroughService", "latitude", "longitude", "telephone", "starRating",
};
constexpr std::string_view kProductList[] = {
    "brand", "sku", "gtin", "gtin8", "gtin12", "gtin13", "gtin14", "mpn", "offers",
    "aggregateRating", "review", "reviews", "category", "color", "material", "model",
    "manufacturer", "weight", "width", "height", "depth", "itemCondition", "productID",
    "audience", "award", "awards", "countryOfOrigin", "isRelatedTo", "isSimilarTo", "logo",
    "releaseDate", "slogan", "hasVariant", "isVariantOf", "isAccessoryOrSparePartFor",
    "isConsumableFor", "pattern", "size", "purchaseDate", "positiveNotes", "negativeNotes",
    "additionalProperty", "hasMerchantReturnPolicy", "inProductGroupWithID", "nsn", "asin",
    "keywords",
};

// One profile: the type names mapped to it, what it requires and recommends
// (in test order), the property lists added to the Thing list, and whether a
// type name ending in "Page" also gets the web-page list.
struct ProfileDef {
  // The key for profile_def, and the value schema_type_profile hands out. It must be unique:
  // by_name keeps the first definition of a name, and a later one with the same name would be
  // unreachable through it.
  std::string_view name;
  // These spans do not own their elements. They point at the constexpr arrays above, which have
  // static storage, so they stay valid for the whole run and can be returned to callers without
  // copying.
  Names type_names;
  // Being required does not make a property recognised. A name added here or to the recommended
  // ones must also be in the Thing list or in one of this profile's lists, or the same property
  // would be demanded and at the same time reported as not recognised.
  Names required;
  Names recommended;
  // Only the additions are listed, as the Thing list is merged in by Index. The order of the lists
  // is irrelevant, and an overlap such as "video" in both the creative work and recipe lists
  // collapses in the set.
  std::vector<Names> lists;
  // Also decides whether an entry in recognised_page exists, so the constructor of Index and
  // is_recognised_property must keep testing this same flag.
  bool page_rule = false;
};

// The arrays from here on keep their order all the way to the caller, because required_properties
// and recommended_properties return spans over them directly. Reordering names changes the order
// in which a caller sees them, unlike in the vocabulary tables above.
constexpr std::string_view kProductRequired[] = {"name"};
constexpr std::string_view kProductRecommended[] = {"image", "description", "sku", "brand"};
constexpr std::string_view kOfferRecommended[] = {"availability", "url", "priceValidUntil"};
constexpr std::string_view kAggregateRatingRequired[] = {"ratingValue"};
constexpr std::string_view kArticleRecommended[] = {"headline", "image", "datePublished",
                                                    "dateModified", "author"};
constexpr std::string_view kBreadcrumbListRequired[] = {"itemListElement"};
// "name" is neither required nor recommended on a list item, but it is still recognised there
// through the Thing list.
constexpr std::string_view kListItemRequired[] = {"position"};
constexpr std::string_view kListItemRecommended[] = {"item"};
constexpr std::string_view kOrganizationRecommended[] = {"name", "url", "logo"};
constexpr std::string_view kLocalBusinessRequired[] = {"name", "address"};
constexpr std::string_view kLocalBusinessRecommended[] = {
    "telephone", "url", "image", "openingHoursSpecification", "geo", "priceRange"};
constexpr std::string_view kEventRequired[] = {"name", "startDate", "location"};
constexpr std::string_view kEventRecommended[] = {"description", "endDate",   "image",
                                                  "offers",      "organizer", "eventStatus",
                                                  "performer"};
constexpr std::string_view kRecipeRequired[] = {"name", "image"};
constexpr std::string_view kRecipeRecommended[] = {
    "author",   "datePublished", "description", "recipeIngredient", "recipeInstructions",
    "aggregateRating", "prepTime", "cookTime",  "totalTime",        "recipeYield"};
constexpr std::string_view kVideoObjectRequired[] = {"name", "thumbnailUrl", "uploadDate"};
constexpr std::string_view kVideoObjectRecommended[] = {"description", "contentUrl", "embedUrl",
                                                        "duration"};
constexpr std::string_view kFAQPageRequired[] = {"mainEntity"};
constexpr std::string_view kQuestionRequired[] = {"name", "acceptedAnswer"};
constexpr std::string_view kAnswerRequired[] = {"text"};
constexpr std::string_view kReviewRequired[] = {"author", "reviewRating"};
constexpr std::string_view kReviewRecommended[] = {"datePublished"};

const std::vector<ProfileDef>& profiles() {
  // Rows are filled by position: name, type names, required, recommended, lists, page rule. An
  // empty {} in the third or fourth place means that no property is required or recommended, and a
  // row that stops after the lists keeps page_rule false. Row order matters only if a type name
  // appears in two tables, where the earlier row wins.
  static const std::vector<ProfileDef> defs = {
      {"Product", kProductNames, kProductRequired, kProductRecommended, {kProductList}},
      {"Offer", kOfferNames, {}, kOfferRecommended, {kOfferList}},
      {"AggregateRating", kAggregateRatingNames, kAggregateRatingRequired, {}, {kRatingList}},
      {"Article", kArticleNames, {}, kArticleRecommended, {kCreativeWorkList}, true},
      {"BreadcrumbList", kBreadcrumbListNames, kBreadcrumbListRequired, {}, {kItemListList}},
      {"ListItem", kListItemNames, kListItemRequired, kListItemRecommended, {kListItemList}},
      {"Organization", kOrganizationNames, {}, kOrganizationRecommended, {kOrganizationList}},
      {"LocalBusiness",
       kLocalBusinessNames,
       kLocalBusinessRequired,
       kLocalBusinessRecommended,
       {kOrganizationList, kLocalBusinessList}},
      {"Event", kEventNames, kEventRequired, kEventRecommended, {kEventList}},
      {"Recipe",
       kRecipeNames,
       kRecipeRequired,
       kRecipeRecommended,
       {kCreativeWorkList, kRecipeList}},
      {"VideoObject",
       kVideoObjectNames,
       kVideoObjectRequired,
       kVideoObjectRecommended,
       {kCreativeWorkList, kVideoObjectList}},
      {"FAQPage", kFAQPageNames, kFAQPageRequired, {}, {kCreativeWorkList, kWebPageList}},
      {"QAPage", kQAPageNames, {}, {}, {kCreativeWorkList, kWebPageList}},
      {"Question", kQuestionNames, kQuestionRequired, {}, {kCreativeWorkList, kQuestionList}},
      {"Answer", kAnswerNames, kAnswerRequired, {}, {kCreativeWorkList, kAnswerList}},
      {"Review", kReviewNames, kReviewRequired, kReviewRecommended,
       {kCreativeWorkList, kReviewList}},
      {"PostalAddress", kPostalAddressNames, {}, {}, {kPostalAddressList}},
      {"Person", kPersonNames, {}, {}, {kPersonList}},
      {"WebSite", kWebSiteNames, {}, {}, {kCreativeWorkList, kWebSiteExtraList}},
      {"WebPage", kWebPageNames, {}, {}, {kCreativeWorkList}, true},
      {"CreativeWork", kCreativeWorkNames, {}, {}, {kCreativeWorkList}, true},
  };
  // Index stores the addresses of these elements as map values and keys. That works because the
  // vector is const and lives until the process ends; building it anew or letting it grow would
  // leave those pointers dangling.
  return defs;
}

using NameSet = std::unordered_set<std::string_view>;

// Copies the views, not the characters, so it may only be given names whose text outlives the set.
// The string literals in the tables above satisfy this.
NameSet set_of(Names names) { return NameSet(names.begin(), names.end()); }

// Everything the lookups need, built once.
struct Index {
  // Filled by its member initializer before the constructor body runs, and not tied to the
  // profiles at all.
  NameSet known = set_of(kKnownTypes);
  // Keyed by concrete type, so several keys lead to one definition: "Rating" and "AggregateRating"
  // both point at the AggregateRating row.
  std::unordered_map<std::string_view, const ProfileDef*> profile_of_type;
  // Keyed by profile name only. "LocalBusiness" is found here, while "Restaurant" is not, although
  // profile_of_type holds it.
  std::unordered_map<std::string_view, const ProfileDef*> by_name;
  // Per profile: the Thing list and its own lists in one set; with the page
  // rule a second set that adds the web-page list.
  std::unordered_map<const ProfileDef*, NameSet> recognised;
  // Holds entries only for definitions with page_rule set; calling at() with another definition
  // would throw.
  std::unordered_map<const ProfileDef*, NameSet> recognised_page;

  Index() {
    // The loop must bind by reference. The address of each definition is stored, and a by-value
    // loop variable would leave pointers to a temporary copy.
    for (const ProfileDef& def : profiles()) {
      by_name.emplace(def.name, &def);
      // emplace leaves an existing key alone, so a type listed under two profiles stays with the
      // one that comes first in profiles().
      for (std::string_view type : def.type_names) profile_of_type.emplace(type, &def);
      // Each profile starts from the 12 Thing names and adds its own. ListItem, for example, ends
      // with 16: those 12 plus item, position, nextItem and previousItem.
      NameSet props = set_of(kThingList);
      for (Names list : def.lists) props.insert(list.begin(), list.end());
      if (def.page_rule) {
        // The copy has to be taken before props is moved into recognised below; afterwards props
        // could no longer be relied on to hold the names. For the WebPage profile the copy gains
        // the nine web-page names, none of which are in its base set.
        NameSet with_page = props;
        with_page.insert(std::begin(kWebPageList), std::end(kWebPageList));
        recognised_page.emplace(&def, std::move(with_page));
      }
      // Done for every definition, with or without the page rule, so the at() lookup for the plain
      // set always finds an entry.
      recognised.emplace(&def, std::move(props));
    }
  }
};

const Index& index() {
  // Initialisation of a function-local static runs once even when several threads arrive together,
  // and nothing changes the object afterwards, so concurrent reads need no lock. The first lookup
  // of any kind pays for building all the sets.
  static const Index built;
  return built;
}

// Expects a profile name, normally the result of schema_type_profile, and returns null for
// anything else, including a concrete type that merely maps to a profile. The pointer refers to
// the static table and must not be deleted.
const ProfileDef* profile_def(std::string_view profile) {
  const auto& by_name = index().by_name;
  const auto it = by_name.find(profile);
  return it == by_name.end() ? nullptr : it->second;
}

}  // namespace

// None covers two cases: a name that is not in the vocabulary, and a known type that no profile
// lists, such as "Thing". Use is_known_schema_type to tell them apart.
std::optional<std::string_view> schema_type_profile(std::string_view type_name) {
  const auto& map = index().profile_of_type;
  const auto it = map.find(type_name);
  if (it == map.end()) return std::nullopt;
  // Returns the name stored in the table rather than a view of the argument, so the result stays
  // valid after the caller's string is gone. "Restaurant" yields "LocalBusiness", and a profile
  // name yields itself.
  return it->second->name;
}

bool is_known_schema_type(std::string_view type_name) {
  return index().known.contains(type_name);
}

std::span<const std::string_view> required_properties(std::string_view profile) {
  const ProfileDef* def = profile_def(profile);
  // An empty span is ambiguous: "Offer" is a profile that requires nothing, while "Restaurant" is
  // no profile name, and both give an empty result. Map the type to its profile first, or the name
  // and address rules for a restaurant would silently not apply.
  return def ? def->required : Names{};
}

std::span<const std::string_view> recommended_properties(std::string_view profile) {
  const ProfileDef* def = profile_def(profile);
  return def ? def->recommended : Names{};
}

// Answers for one type name at a time, and does not check that type_name belongs to the profile.
// For profiles without the page rule type_name has no influence on the result.
bool is_recognised_property(std::string_view profile, std::string_view type_name,
                            std::string_view property) {
  const ProfileDef* def = profile_def(profile);
  if (!def) return false;
  const Index& idx = index();
  // The suffix test is case-sensitive and looks at type_name, not at the profile. With profile
  // "WebPage" and property "breadcrumb", type "ContactPage" takes this branch and gives true,
  // while "ImageGallery" falls through to the plain set and gives false.
  if (def->page_rule && type_name.ends_with("Page")) {
    // The page set already contains the plain set, so one lookup is enough. at() finds its entry
    // because the constructor filled this map under the same page_rule condition.
    return idx.recognised_page.at(def).contains(property);
  }
  return idx.recognised.at(def).contains(property);
}

}  // namespace quarnel::analysis
